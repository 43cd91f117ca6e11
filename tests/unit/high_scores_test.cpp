// The high-score table: its file, the qualification, the sort and the table
// screen, on fixture files written as 32-byte records.
#include "menus/high_scores.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/calendar.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/graphics.h"
#include "platform/headless/headless.h"
#include "platform/keyboard.h"
#include "state/shared_state.h"
#include "support/test_support.h"
#include "ui/boxes.h"
#include "ui/text.h"

namespace {

const char kFile[] = "fourfall.hsc";

// One record as the file holds it, dated as the fixture's clock gives.
std::string Rec(const std::string& name, int16_t points, const std::string& date = "1996 3 7") {
    return ScoreRecordBytes(name, points, date);
}

// Records with the points given, named R1, R2, ...
std::string Recs(const std::vector<int16_t>& points) {
    std::string all;
    for (size_t i = 0; i < points.size(); ++i) all += Rec("R" + std::to_string(i + 1), points[i]);
    return all;
}

// Twenty records from 2000 down to last in even steps.
std::string Twenty(int16_t last) {
    std::vector<int16_t> points;
    for (int i = 0; i < 19; ++i) points.push_back(static_cast<int16_t>(2000 - 100 * i));
    points.push_back(last);
    return Recs(points);
}

void Drain() {
    while (KeyPressed()) ReadKey();
}

void Type(const std::string& keys) {
    for (char c : keys) ASSERT_TRUE(PushKeystroke(static_cast<uint8_t>(c), 0));
}

// The face colours of table text (10, 12, 14) found on row j's line.
std::vector<int> RowFaces(int j) {
    const int y = 20 * j + 14;
    std::vector<int> faces;
    for (int c : {10, 12, 14})
        if (CountColor(60, y, 600, y + 7, static_cast<uint8_t>(c)) > 0) faces.push_back(c);
    return faces;
}

std::vector<std::string> DirEntries(const std::string& dir = ".") {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs fn with the permissions of an ordinary user: root passes every
// permission check, so a root run takes the place of user 65534 meanwhile.
// False when that cannot be done.
bool AsOrdinaryUser(const std::function<void()>& fn) {
    const bool root = geteuid() == 0;
    if (root && seteuid(65534) != 0) return false;
    fn();
    if (root && seteuid(0) != 0) std::abort();
    return true;
}

ino_t InodeOf(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 ? st.st_ino : 0;
}

// What the save's steps meet: no unnamed files (as on a file system without
// them), a fault at one step, or a kill there.
struct StepPlan {
    bool noUnnamed = false;
    int step = -1;  // the SaveStep met; -1 is none
    int error = 0;  // the error it fails with
    bool kill = false;
};
StepPlan gSteps;

int PlannedStep(SaveStep step) {
    if (step == SaveStep::Unnamed && gSteps.noUnnamed) return EOPNOTSUPP;
    if (static_cast<int>(step) != gSteps.step) return 0;
    if (gSteps.kill) raise(SIGKILL);
    return gSteps.error;
}

// The saves from now on make named files only, as where the file system has
// no unnamed ones, or unnamed ones again.
void NoUnnamedFiles(bool none) {
    gSteps.noUnnamed = none;
    SetSaveStepHookForTest(PlannedStep);
}

class HighScoresTest : public ::testing::Test {
   protected:
    void SetUp() override {
        SetHeadlessThrowOnHalt(true);
        OpenTestScreen();
        Drain();
        SetStartDateTime(DaysFromCivil(1996, 3, 7), 0);
        CurrentEntry = ScoreRecord{};
        char buf[4096];
        ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
        saved_ = buf;
        dir_ = MakeTempDir();
        ASSERT_EQ(chdir(dir_.c_str()), 0);
    }
    void TearDown() override {
        FailOpenForTest(0, 0);
        SetSaveStepHookForTest(nullptr);
        gSteps = StepPlan{};
        Drain();
        EXPECT_EQ(chdir(saved_.c_str()), 0);
        std::filesystem::remove_all(dir_);
        SetHeadlessThrowOnHalt(false);
    }
    // Runs HighScores; the exit code when the program stopped, else -1.
    int Run(uint8_t afterGame) {
        try {
            HighScores(afterGame);
        } catch (const HeadlessExit& e) {
            return e.code;
        }
        return -1;
    }
    std::string saved_, dir_;
};

struct Case {
    const char* what;
    bool haveFile;
    std::string file;
    int32_t score;
    uint8_t afterGame;
    std::string keys;         // typed before the call: a name and Enter, the table's key
    bool shown;               // the table is on the screen afterwards
    std::string expectFile;   // "" with haveFile false: no file
    std::vector<int> marked;  // rows drawn in colour 2
    int rows;                 // rows of the table
};

TEST_F(HighScoresTest, FixtureFilesAndScores) {
    const Case cases[] = {
        {"no file, score 0", false, "", 0, 1, "", false, "", {}, 0},
        {"no file, score 0, from the menu", false, "", 0, 0, "", false, "", {}, 0},
        {"no file, a positive score", false, "", 150, 1, "Ann\rq", true, Rec("Ann", 150), {1}, 1},
        {"no file, a score of an earlier game, from the menu",
         false,
         "",
         7,
         0,
         "Bo\rq",
         true,
         Rec("Bo", 7),
         {1},
         1},
        {"empty file, score 0", true, "", 0, 1, "", false, "", {}, 0},
        {"empty file, from the menu", true, "", 50, 0, "", false, "", {}, 0},
        {"empty file, a positive score", true, "", 10, 1, "Cy\rq", true, Rec("Cy", 10), {1}, 1},
        {"three records, score 0",
         true,
         Recs({500, 300, 100}),
         0,
         1,
         "q",
         true,
         Recs({500, 300, 100}),
         {},
         3},
        // A game without a place marks the records with an empty name and date and its points.
        {"no place, a record equal to the empty entry",
         true,
         Recs({500}) + Rec("", 0, ""),
         0,
         1,
         "q",
         true,
         Recs({500}) + Rec("", 0, ""),
         {2},
         2},
        {"three records, score between",
         true,
         Recs({500, 300, 100}),
         200,
         1,
         "Di\rq",
         true,
         Recs({500, 300}) + Rec("Di", 200) + Rec("R3", 100),
         {3},
         4},
        {"twenty records, score equal to the last",
         true,
         Twenty(100),
         100,
         1,
         "q",
         true,
         Twenty(100),
         {},
         20},
        {"twenty records, one point more",
         true,
         Twenty(100),
         101,
         1,
         "Ed\rq",
         true,
         Twenty(100).substr(0, 19 * 32) + Rec("Ed", 101),
         {20},
         20},
        {"twenty records, the last negative, score 0",
         true,
         Twenty(-5),
         0,
         1,
         "Fa\rq",
         true,
         Twenty(-5).substr(0, 19 * 32) + Rec("Fa", 0),
         {20},
         20},
        {"equal points: new, B, A",
         true,
         Rec("A", 5) + Rec("B", 5),
         9,
         1,
         "N\rq",
         true,
         Rec("N", 9) + Rec("B", 5) + Rec("A", 5),
         {1},
         3},
        {"a score of 40000 keeps its place",
         true,
         Twenty(50),
         40000,
         1,
         "Gus\rq",
         true,
         Rec("Gus", 32767) + Twenty(50).substr(0, 19 * 32),
         {1},
         20},
        {"a negative record from elsewhere stays as it is",
         true,
         Recs({300, -20000}),
         0,
         0,
         "q",
         true,
         Recs({300, -20000}),
         {},
         2},
        {"two equal entries are both marked",
         true,
         Rec("Ann", 150),
         150,
         1,
         "Ann\rq",
         true,
         Rec("Ann", 150) + Rec("Ann", 150),
         {1, 2},
         2},
        {"a longer file is read for its first twenty",
         true,
         Twenty(100) + Recs({90, 80}),
         0,
         0,
         "q",
         true,
         Twenty(100) + Recs({90, 80}),
         {},
         20},
        {"a longer file keeps its first twenty",
         true,
         Twenty(100) + Recs({90, 80}),
         150,
         1,
         "Hu\rq",
         true,
         Twenty(100).substr(0, 19 * 32) + Rec("Hu", 150),
         {20},
         20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenTestScreen();
        CurrentEntry = ScoreRecord{};
        std::filesystem::remove(kFile);
        if (c.haveFile) WriteFile(kFile, c.file);
        Score = c.score;
        LastKey = 0;
        Type(c.keys);
        ASSERT_EQ(Run(c.afterGame), -1);
        EXPECT_TRUE(KeyboardIdle()) << "keys left over";
        Drain();
        const bool expectFile = c.haveFile || !c.expectFile.empty();
        ASSERT_EQ(std::filesystem::exists(kFile), expectFile);
        if (expectFile) {
            EXPECT_EQ(ReadFile(kFile), c.expectFile);
        }
        EXPECT_EQ(DirEntries().size(), expectFile ? 1u : 0u);
        EXPECT_EQ(GetPixel(5, 5), c.shown ? 7 : 0);
        if (!c.shown) continue;
        EXPECT_EQ(LastKey, 'q');
        for (int j = 1; j <= 20; ++j) {
            bool marked = false;
            for (int m : c.marked) marked |= m == j;
            const std::vector<int> want = j > c.rows ? std::vector<int>{}
                                                     : std::vector<int>{marked  ? 10
                                                                        : j < 6 ? 12
                                                                                : 14};
            EXPECT_EQ(RowFaces(j), want) << "row " << j;
        }
        EXPECT_EQ(CountColor(60, 435, 400, 443, 10) > 0, !c.marked.empty());
    }
}

// The rows and the line under the panel, as they are drawn.
TEST_F(HighScoresTest, TableScreenLayout) {
    WriteFile(kFile, Rec("Zed", -7, "202412 1") + Rec("Ann", 40, "   1 1 1"));
    CurrentEntry =
        RecordFromBytes(reinterpret_cast<const uint8_t*>(Rec("Ann", 40, "   1 1 1").data()));
    Type("q");
    ASSERT_EQ(Run(0), -1);
    const auto table = ScreenRows(0, 0, 639, 479);

    OpenTestScreen();
    DrawCaptionBox(5, 5, 635, 475, 2, Text(""));
    const auto blankBox = ScreenRows(0, 0, 639, 479);
    EXPECT_EQ(table[0], blankBox[0]);
    EXPECT_EQ(table[479], blankBox[479]);
    DrawBevel(30, 28, 610, 426);
    DrawShadowText(60, 34, Text(" 1."), 4);
    DrawShadowText(90, 34, Text("Zed....................................."), 4);
    DrawShadowText(410, 34, Text("   -7     1.12.2024."), 4);
    DrawShadowText(60, 54, Text(" 2."), 2);
    DrawShadowText(90, 54, Text("Ann....................................."), 2);
    DrawShadowText(410, 54, Text("   40     1. 1.   1."), 2);
    DrawShadowText(60, 435, Text("Ann     40"), 2);
    const auto want = ScreenRows(0, 0, 639, 479);
    // The panel and the line under it; the title and the foot are the boxes' own.
    for (int y = 28; y <= 446; ++y) EXPECT_EQ(table[y], want[y]) << "row " << y;
    // The foot line in colour 1.
    int foot = 0;
    for (int y = 446; y <= 458; ++y)
        foot += std::count(table[y].begin() + 400, table[y].end(), '9');
    EXPECT_GT(foot, 0);
}

// A name or date length beyond its field shows the field's characters only
// and is written back as it was.
TEST_F(HighScoresTest, OverlongLengthsShowTheFieldAndStayInTheFile) {
    std::string odd = Rec("ABCDEFGHIJKLMNOPQRST", 300, "1999 1 2");
    odd[0] = 25;
    odd[23] = 12;
    WriteFile(kFile, odd);
    Type("q");
    ASSERT_EQ(Run(0), -1);
    const auto oddRow = ScreenRows(60, 34, 600, 42);

    WriteFile(kFile, Rec("ABCDEFGHIJKLMNOPQRST", 300, "1999 1 2"));
    Type("q");
    ASSERT_EQ(Run(0), -1);
    EXPECT_EQ(oddRow, ScreenRows(60, 34, 600, 42));

    WriteFile(kFile, odd);
    Score = 10;
    Type("Ivo\rq");
    ASSERT_EQ(Run(1), -1);
    EXPECT_EQ(ReadFile(kFile), odd + Rec("Ivo", 10));
}

TEST_F(HighScoresTest, NewRecordBytesAndTheFilesPermissionBits) {
    WriteFile(kFile, Recs({500}));
    ASSERT_EQ(chmod(kFile, 0640), 0);
    SetStartDateTime(DaysFromCivil(2031, 11, 30), 0);
    Score = 40000;
    Type("Mia Kos 7\rq");
    ASSERT_EQ(Run(1), -1);
    const std::string want =
        std::string("\x09Mia Kos 7", 10) + std::string(11, '\0') + "\xFF\x7F" + "\x08" + "20311130";
    EXPECT_EQ(ReadFile(kFile), want + Recs({500}));
    struct stat st;
    ASSERT_EQ(stat(kFile, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // A later look from the menu marks the entry again.
    OpenTestScreen();
    Type("q");
    ASSERT_EQ(Run(0), -1);
    EXPECT_EQ(RowFaces(1), std::vector<int>{10});
    EXPECT_EQ(RowFaces(2), std::vector<int>{12});
}

TEST_F(HighScoresTest, PartialRecordStopsWith100AndLeavesTheFile) {
    const std::string file = Recs({500, 400}) + Rec("X", 1).substr(0, 10);
    for (uint8_t afterGame : {0, 1}) {
        WriteFile(kFile, file);
        Score = 900;
        testing::internal::CaptureStdout();
        EXPECT_EQ(Run(afterGame), 100);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("100"), std::string::npos) << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        EXPECT_EQ(ReadFile(kFile), file);
        EXPECT_EQ(GetPixel(5, 5), 0);
    }
}

// A file that cannot be opened for writing is left alone, with no table and
// no new score, whatever the score.
TEST_F(HighScoresTest, ReadOnlyFileIsLeftAlone) {
    WriteFile(kFile, Recs({500, 400}));
    ASSERT_EQ(chmod(kFile, 0444), 0);
    ASSERT_EQ(chmod(".", 0777), 0);
    const bool root = geteuid() == 0;
    for (int32_t score : {0, 800}) {
        for (uint8_t afterGame : {0, 1}) {
            Score = score;
            // Root opens any file; the test takes an ordinary user's place.
            if (root) {
                ASSERT_EQ(seteuid(65534), 0);
            }
            const int code = Run(afterGame);
            if (root) {
                ASSERT_EQ(seteuid(0), 0);
            }
            EXPECT_EQ(code, -1);
            EXPECT_EQ(ReadFile(kFile), Recs({500, 400}));
            EXPECT_EQ(DirEntries().size(), 1u);
            EXPECT_EQ(GetPixel(5, 5), 0);
        }
    }
}

// The disk fills while the new table is written: the old table stays whole,
// the half-written copy goes, and the run stops with 101.
TEST_F(HighScoresTest, WriteFailingPartWayKeepsTheOldTable) {
    WriteFile(kFile, Twenty(100));
    Score = 5000;
    Type("Jo\r");
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    small.rlim_cur = 100;
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    testing::internal::CaptureStdout();
    const int code = Run(1);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 101);
    EXPECT_NE(out.find("101"), std::string::npos) << out;
    EXPECT_EQ(ReadFile(kFile), Twenty(100));
    EXPECT_EQ(DirEntries(), std::vector<std::string>{kFile});
}

// Anything at the name but a file that may be read and written, or nothing
// at all, is left as it is: no table, no name asked, nothing created.
TEST_F(HighScoresTest, UnusableFilesAreLeftAlone) {
    const std::string outside = MakeTempDir();
    ASSERT_EQ(chmod(".", 0777), 0);
    ASSERT_EQ(chmod(outside.c_str(), 0777), 0);
    struct Unusable {
        const char* what;
        std::function<void()> make;
        int injected;       // the probe's open fails once with this
        bool ordinaryUser;  // the case needs permissions that bind
    };
    const std::string file = Recs({500, 400});
    const Unusable cases[] = {
        {"a write-only file",
         [&] {
             WriteFile(kFile, file);
             ASSERT_EQ(chmod(kFile, 0200), 0);
         },
         0, true},
        {"a read-only file",
         [&] {
             WriteFile(kFile, file);
             ASSERT_EQ(chmod(kFile, 0444), 0);
         },
         0, true},
        {"a link to nothing",
         [&] { ASSERT_EQ(symlink((outside + "/" + kFile).c_str(), kFile), 0); }, 0, false},
        {"a link to a folder not there",
         [&] { ASSERT_EQ(symlink((outside + "/none/x").c_str(), kFile), 0); }, 0, false},
        {"a link to itself", [&] { ASSERT_EQ(symlink(kFile, kFile), 0); }, 0, false},
        {"a folder", [&] { ASSERT_EQ(mkdir(kFile, 0777), 0); }, 0, false},
        {"an input/output error", [&] { WriteFile(kFile, file); }, EIO, false},
        {"too many open files", [&] { WriteFile(kFile, file); }, EMFILE, false},
        {"too many open files in the system", [&] { WriteFile(kFile, file); }, ENFILE, false},
        {"no memory", [&] { WriteFile(kFile, file); }, ENOMEM, false},
    };
    for (const Unusable& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(kFile);
        c.make();
        for (uint8_t afterGame : {0, 1}) {
            OpenTestScreen();
            Drain();
            Type("Zed\rq");
            Score = 800;
            FailOpenForTest(c.injected ? 1 : 0, c.injected);
            int code = 0;
            if (c.ordinaryUser) {
                if (!AsOrdinaryUser([&] { code = Run(afterGame); })) GTEST_SKIP() << "no seteuid";
            } else {
                code = Run(afterGame);
            }
            FailOpenForTest(0, 0);
            EXPECT_EQ(code, -1);
            EXPECT_TRUE(KeyPressed()) << "the name was asked";
            EXPECT_EQ(GetPixel(5, 5), 0) << "a table was shown";
            EXPECT_EQ(DirEntries(), std::vector<std::string>{kFile});
            EXPECT_EQ(DirEntries(outside), std::vector<std::string>{});
            struct stat st;
            if (lstat(kFile, &st) == 0 && S_ISREG(st.st_mode)) {
                // A test run by an ordinary user reads a write-only file too.
                ASSERT_EQ(chmod(kFile, st.st_mode | 0400), 0);
                EXPECT_EQ(ReadFile(kFile), file);
                ASSERT_EQ(chmod(kFile, st.st_mode & 07777), 0);
            }
        }
    }
    std::filesystem::remove_all(outside);
}

// A fault of the system on an open: the probe's makes the file unusable, a
// later one stops the run with its error number, an interrupted open is
// tried again, and none loses a record. The opens of a new score, in order:
// the probe, the read, the writers' lock, the temporary file, the folder.
TEST_F(HighScoresTest, OpenFaultsNeverLoseARecord) {
    struct Fault {
        int nth, error;
        int code;    // the run's exit code, -1 when it goes on
        bool saved;  // the new record is in the file
    };
    const Fault faults[] = {
        {1, EINTR, -1, true},       {1, EIO, -1, false},        {2, EINTR, -1, true},
        {2, EMFILE, EMFILE, false}, {2, EIO, EIO, false},       {3, EINTR, -1, true},
        {3, EIO, EIO, false},       {3, ENFILE, ENFILE, false}, {4, EINTR, -1, true},
        {4, ENOSPC, ENOSPC, false}, {4, EACCES, -1, true},      {4, EPERM, -1, true},
        {5, EINTR, -1, true},       {5, EACCES, -1, true},
    };
    const std::string file = Recs({500, 300, 100});
    const std::string saved = Recs({500, 300}) + Rec("Di", 200) + Rec("R3", 100);
    for (const Fault& f : faults) {
        SCOPED_TRACE("open " + std::to_string(f.nth) + " fails with " + std::strerror(f.error));
        OpenTestScreen();
        Drain();
        WriteFile(kFile, file);
        Score = 200;
        Type("Di\rq");
        FailOpenForTest(f.nth, f.error);
        testing::internal::CaptureStdout();
        const int code = Run(1);
        const std::string out = testing::internal::GetCapturedStdout();
        FailOpenForTest(0, 0);
        EXPECT_EQ(code, f.code);
        EXPECT_EQ(ReadFile(kFile), f.saved ? saved : file);
        EXPECT_EQ(DirEntries(), std::vector<std::string>{kFile});
        if (f.code > 0) {
            EXPECT_EQ(out.rfind("Runtime error " + std::to_string(f.code) + ": ", 0), 0u) << out;
        } else {
            EXPECT_EQ(out, "");
        }
    }
}

// The file was not there at the probe, and another run made it before this
// one could: the record goes into the table that run wrote.
TEST_F(HighScoresTest, FileMadeByAnotherRunAfterTheProbe) {
    for (uint8_t afterGame : {0, 1}) {
        OpenTestScreen();
        Drain();
        WriteFile(kFile, Recs({500}));
        Score = 200;
        Type(afterGame == 1 ? "Di\rq" : "q");
        FailOpenForTest(1, ENOENT);
        ASSERT_EQ(Run(afterGame), -1);
        EXPECT_FALSE(KeyPressed());
        EXPECT_EQ(ReadFile(kFile), afterGame == 1 ? Recs({500}) + Rec("Di", 200) : Recs({500}));
        EXPECT_EQ(GetPixel(5, 5), 7);
        EXPECT_EQ(RowFaces(1), std::vector<int>{12});
        EXPECT_EQ(RowFaces(2), afterGame == 1 ? std::vector<int>{10} : std::vector<int>{});
    }
}

// A missing file that cannot be made, on a full disk or in a folder that
// may not be written, keeps no score and says nothing.
TEST_F(HighScoresTest, MissingFileThatCannotBeMadeKeepsNoScoreAndSaysNothing) {
    struct NoRoom {
        const char* what;
        int injected;  // the creation fails once with this
    };
    const NoRoom cases[] = {
        {"no room for a file", ENOSPC},
        {"over the quota", EDQUOT},
        {"a folder that may not be written", 0},
    };
    for (const NoRoom& c : cases) {
        SCOPED_TRACE(c.what);
        OpenTestScreen();
        Drain();
        ASSERT_EQ(chmod(".", c.injected ? 0777 : 0555), 0);
        Score = 300;
        Type("Zed\rq");
        FailOpenForTest(c.injected ? 2 : 0, c.injected);
        testing::internal::CaptureStdout();
        int code = 0;
        const bool ran = AsOrdinaryUser([&] { code = Run(1); });
        const std::string out = testing::internal::GetCapturedStdout();
        FailOpenForTest(0, 0);
        ASSERT_EQ(chmod(".", 0777), 0);
        if (!ran) GTEST_SKIP() << "no seteuid";
        EXPECT_EQ(code, -1);
        EXPECT_EQ(out, "");
        EXPECT_TRUE(KeyPressed()) << "the name was asked";
        EXPECT_EQ(GetPixel(5, 5), 0);
        EXPECT_EQ(DirEntries(), std::vector<std::string>{});
    }
}

// Whatever stands at fourfall.hsc.new, the name of an earlier save's
// temporary file, is the user's: the record is saved beside it and it stays
// as it was, whether the save's file is unnamed or named.
TEST_F(HighScoresTest, WhatStandsAtTheOldTemporaryNameIsLeftAlone) {
    const std::string outside = MakeTempDir();
    const std::string target = outside + "/kept";
    const char kNew[] = "fourfall.hsc.new";
    struct Thing {
        const char* what;
        std::function<void()> make;
        std::function<void()> check;  // it is as it was made
    };
    const Thing things[] = {
        {"an empty folder", [&] { ASSERT_EQ(mkdir(kNew, 0755), 0); },
         [&] { EXPECT_EQ(DirEntries(kNew), std::vector<std::string>{}); }},
        {"a folder with a file",
         [&] {
             ASSERT_EQ(mkdir(kNew, 0755), 0);
             WriteFile(std::string(kNew) + "/inside", "x");
         },
         [&] { EXPECT_EQ(ReadFile(std::string(kNew) + "/inside"), "x"); }},
        {"a file", [&] { WriteFile(kNew, Recs({999}).substr(0, 40)); },
         [&] { EXPECT_EQ(ReadFile(kNew), Recs({999}).substr(0, 40)); }},
        {"a link to a file", [&] { ASSERT_EQ(symlink(target.c_str(), kNew), 0); },
         [&] {
             char to[4096];
             const ssize_t n = readlink(kNew, to, sizeof to);
             EXPECT_EQ(std::string(to, n > 0 ? static_cast<size_t>(n) : 0), target);
         }},
        {"a link to nothing", [&] { ASSERT_EQ(symlink("nowhere/at/all", kNew), 0); },
         [&] { EXPECT_FALSE(std::filesystem::exists(kNew)); }},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(kNew, 0644), 0); },
         [&] { EXPECT_TRUE(std::filesystem::is_fifo(kNew)); }},
    };
    for (bool named : {false, true}) {
        for (const Thing& t : things) {
            SCOPED_TRACE(std::string(t.what) + (named ? ", a named file" : ", an unnamed file"));
            OpenTestScreen();
            Drain();
            WriteFile(target, "kept");
            WriteFile(kFile, Recs({500}));
            t.make();
            struct stat before;
            ASSERT_EQ(lstat(kNew, &before), 0);
            NoUnnamedFiles(named);
            Score = 200;
            Type("Di\rq");
            ASSERT_EQ(Run(1), -1);
            EXPECT_EQ(ReadFile(kFile), Recs({500}) + Rec("Di", 200));
            EXPECT_EQ(DirEntries(), (std::vector<std::string>{kFile, kNew}));
            struct stat after;
            ASSERT_EQ(lstat(kNew, &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_mode, before.st_mode);
            t.check();
            EXPECT_EQ(ReadFile(target), "kept");
            std::filesystem::remove_all(kNew);
        }
    }
    std::filesystem::remove_all(outside);
}

// The names a save gives its own files.
bool IsOwnName(const std::string& name) {
    const std::string stem = ".fourfall.hsc.";
    if (name.size() != stem.size() + 6 || name.compare(0, stem.size(), stem) != 0) return false;
    return std::all_of(name.begin() + stem.size(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// A kill at each step of a save: the old table or the new one, and at most
// one file of the save's own (between its name and the rename, or while a
// named file is written), which the next save removes.
TEST_F(HighScoresTest, AKillAtAnyStepLeavesTheOldTableOrTheNewAndTheNextSaveRemovesTheRest) {
    struct Kill {
        SaveStep step;
        bool named;
        bool leftover;  // a file of the save's own stays
    };
    const Kill kills[] = {
        {SaveStep::Unnamed, false, false},   {SaveStep::Write, false, false},
        {SaveStep::Sync, false, false},      {SaveStep::Link, false, false},
        {SaveStep::Rename, false, true},     {SaveStep::SyncFolder, false, false},
        {SaveStep::Named, true, false},      {SaveStep::Write, true, true},
        {SaveStep::Sync, true, true},        {SaveStep::Rename, true, true},
        {SaveStep::SyncFolder, true, false},
    };
    const std::string old = Recs({500, 300});
    const std::string saved = old + Rec("Di", 200);
    for (const Kill& k : kills) {
        SCOPED_TRACE("killed at step " + std::to_string(static_cast<int>(k.step)) +
                     (k.named ? ", a named file" : ", an unnamed file"));
        OpenTestScreen();
        Drain();
        WriteFile(kFile, old);
        WriteFile("fourfall.hsc.new", "the user's");
        Score = 200;
        Type("Di\rq");
        std::fflush(stdout);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            NoUnnamedFiles(k.named);
            gSteps.step = static_cast<int>(k.step);
            gSteps.kill = true;
            Run(1);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        Drain();
        const bool renamed = k.step == SaveStep::SyncFolder;
        EXPECT_EQ(ReadFile(kFile), renamed ? saved : old);
        std::vector<std::string> entries = DirEntries();
        const auto own = std::count_if(entries.begin(), entries.end(), IsOwnName);
        EXPECT_EQ(own, k.leftover ? 1 : 0);
        if (k.leftover && k.step == SaveStep::Rename) {
            // Whole and on the disk: only the rename was missing.
            for (const std::string& e : entries)
                if (IsOwnName(e)) {
                    EXPECT_EQ(ReadFile(e), saved);
                }
        }
        EXPECT_EQ(entries.size(), 2u + static_cast<size_t>(own));
        // The next save, with unnamed files or without.
        for (bool named : {k.named, !k.named}) {
            OpenTestScreen();
            Drain();
            NoUnnamedFiles(named);
            Score = 100;
            Type("Ed\rq");
            ASSERT_EQ(Run(1), -1);
            NoUnnamedFiles(false);
        }
        const std::string want = renamed ? Recs({500, 300}) + Rec("Di", 200) : old;
        EXPECT_EQ(ReadFile(kFile), want + Rec("Ed", 100) + Rec("Ed", 100));
        EXPECT_EQ(DirEntries(), (std::vector<std::string>{kFile, "fourfall.hsc.new"}));
        EXPECT_EQ(ReadFile("fourfall.hsc.new"), "the user's");
        std::filesystem::remove("fourfall.hsc.new");
    }
}

// A step of the save that fails: the old table stays, nothing is left, and
// the run stops with the error report as for any failed save. An unnamed
// file that cannot be linked in gives way to a named one.
TEST_F(HighScoresTest, AFailingStepKeepsTheOldTableAndLeavesNothing) {
    struct Fault {
        bool named;
        SaveStep step;
        int error;
        int code;  // the run's exit code, -1 when it saves
        const char* line;
    };
    const Fault faults[] = {
        {false, SaveStep::Unnamed, ENOSPC, ENOSPC, "cannot replace"},
        {false, SaveStep::Unnamed, EISDIR, -1, ""},
        {false, SaveStep::Unnamed, EINVAL, -1, ""},
        {false, SaveStep::Write, WriteFault, WriteFault, "cannot write a record of"},
        {false, SaveStep::Sync, EIO, EIO, "cannot replace"},
        {false, SaveStep::Link, EIO, -1, ""},
        {false, SaveStep::Link, EEXIST, -1, ""},
        {false, SaveStep::Rename, EIO, EIO, "cannot replace"},
        {true, SaveStep::Named, ENOSPC, ENOSPC, "cannot replace"},
        {true, SaveStep::Named, EEXIST, EEXIST, "cannot replace"},
        {true, SaveStep::Write, WriteFault, WriteFault, "cannot write a record of"},
        {true, SaveStep::Sync, EIO, EIO, "cannot replace"},
        {true, SaveStep::Rename, EIO, EIO, "cannot replace"},
        {true, SaveStep::Rename, EXDEV, EXDEV, "cannot replace"},
    };
    const std::string old = Recs({500, 300});
    for (const Fault& f : faults) {
        SCOPED_TRACE("step " + std::to_string(static_cast<int>(f.step)) + " fails with " +
                     std::to_string(f.error) + (f.named ? ", a named file" : ", an unnamed file"));
        OpenTestScreen();
        Drain();
        WriteFile(kFile, old);
        ASSERT_EQ(chmod(kFile, 0640), 0);
        Score = 200;
        Type("Di\rq");
        NoUnnamedFiles(f.named);
        gSteps.step = static_cast<int>(f.step);
        gSteps.error = f.error;
        testing::internal::CaptureStdout();
        const int code = Run(1);
        const std::string out = testing::internal::GetCapturedStdout();
        gSteps = StepPlan{};
        EXPECT_EQ(code, f.code);
        EXPECT_EQ(ReadFile(kFile), f.code < 0 ? old + Rec("Di", 200) : old);
        EXPECT_EQ(DirEntries(), std::vector<std::string>{kFile});
        struct stat st;
        ASSERT_EQ(stat(kFile, &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        if (f.code > 0) {
            EXPECT_EQ(
                out, "Runtime error " + std::to_string(f.code) + ": " + f.line + " fourfall.hsc\n");
        } else {
            EXPECT_EQ(out, "");
        }
    }
}

// Every save is one writer's turn told to the backend, ended on every way
// out of it (a turn left open would keep the page's other tabs from saving
// for good); a run that writes nothing takes no turn.
TEST_F(HighScoresTest, EachSaveIsOneWritersTurnEndedOnEveryWayOut) {
    struct Way {
        const char* what;
        bool haveFile;
        int32_t score;
        int openFault;  // the open that fails (3: the writers' lock), 0 none
        int openError;
        int step;  // the SaveStep that fails, -1 none
        int stepError;
        int code;  // the run's exit code, -1 when it goes on
        int64_t turns;
    };
    const Way ways[] = {
        {"saved", true, 200, 0, 0, -1, 0, -1, 1},
        {"the first save makes the file", false, 200, 0, 0, -1, 0, -1, 1},
        {"the writers' open is interrupted", true, 200, 3, EINTR, -1, 0, -1, 1},
        {"the writers' open fails", true, 200, 3, EIO, -1, 0, EIO, 1},
        {"a record cannot be written", true, 200, 0, 0, static_cast<int>(SaveStep::Write),
         WriteFault, WriteFault, 1},
        {"the rename fails", true, 200, 0, 0, static_cast<int>(SaveStep::Rename), EIO, EIO, 1},
        {"the folder cannot be synced", true, 200, 0, 0, static_cast<int>(SaveStep::SyncFolder),
         EIO, EIO, 1},
        {"no place earned", true, 50, 0, 0, -1, 0, -1, 0},
    };
    for (const Way& w : ways) {
        SCOPED_TRACE(w.what);
        OpenTestScreen();
        Drain();
        std::filesystem::remove(kFile);
        if (w.haveFile)
            WriteFile(kFile, Recs({500, 300, 100, 100, 100, 100, 100, 100, 100, 100,
                                   100, 100, 100, 100, 100, 100, 100, 100, 100, 100}));
        Score = w.score;
        Type(w.score > 100 ? "Di\rq" : "q");
        FailOpenForTest(w.openFault, w.openError);
        SetSaveStepHookForTest(PlannedStep);
        gSteps.step = w.step;
        gSteps.error = w.stepError;
        const HeadlessWriterTurns before = HeadlessWriterTurnsSoFar();
        testing::internal::CaptureStdout();
        const int code = Run(1);
        testing::internal::GetCapturedStdout();
        FailOpenForTest(0, 0);
        gSteps = StepPlan{};
        const HeadlessWriterTurns after = HeadlessWriterTurnsSoFar();
        EXPECT_EQ(code, w.code);
        EXPECT_EQ(after.begun - before.begun, w.turns);
        EXPECT_EQ(after.ended - before.ended, w.turns);
    }
}

// The new file's mode: a regular file's own bits, whatever the umask; for
// anything else at the name (a link to /dev/null) the umask's for a new file.
// A link to a file is replaced by a file and its target left as it was.
TEST_F(HighScoresTest, TheNewFilesModeIsTheOldFilesOrTheUsualOne) {
    const std::string outside = MakeTempDir();
    const std::string target = outside + "/table";
    struct Mode {
        const char* what;
        std::function<void()> make;
        mode_t umask;
        mode_t want;
    };
    const Mode modes[] = {
        {"a file of mode 0604", [&] { WriteFile(kFile, Recs({500})), chmod(kFile, 0604); }, 077,
         0604},
        {"a file of mode 0660", [&] { WriteFile(kFile, Recs({500})), chmod(kFile, 0660); }, 022,
         0660},
        {"no file", [] {}, 027, 0640},
        {"a link to /dev/null, umask 022", [] { ASSERT_EQ(symlink("/dev/null", kFile), 0); }, 022,
         0644},
        {"a link to /dev/null, umask 077", [] { ASSERT_EQ(symlink("/dev/null", kFile), 0); }, 077,
         0600},
        {"a link to a file of mode 0640",
         [&] {
             WriteFile(target, Recs({500}));
             ASSERT_EQ(chmod(target.c_str(), 0640), 0);
             ASSERT_EQ(symlink(target.c_str(), kFile), 0);
         },
         022, 0640},
    };
    struct stat null;
    ASSERT_EQ(stat("/dev/null", &null), 0);
    for (bool named : {false, true}) {
        for (const Mode& m : modes) {
            SCOPED_TRACE(std::string(m.what) + (named ? ", a named file" : ", an unnamed file"));
            OpenTestScreen();
            Drain();
            std::filesystem::remove(kFile);
            std::filesystem::remove(target);
            m.make();
            NoUnnamedFiles(named);
            Score = 200;
            Type("Di\rq");
            const mode_t was = umask(m.umask);
            const int code = Run(1);
            umask(was);
            EXPECT_EQ(code, -1);
            struct stat st;
            ASSERT_EQ(lstat(kFile, &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_mode & 07777, m.want);
            EXPECT_NE(ReadFile(kFile).find(Rec("Di", 200)), std::string::npos);
            EXPECT_EQ(DirEntries(), std::vector<std::string>{kFile});
        }
    }
    // The device is as it was, and so is the linked file.
    struct stat now;
    ASSERT_EQ(stat("/dev/null", &now), 0);
    EXPECT_EQ(now.st_mode, null.st_mode);
    EXPECT_EQ(now.st_rdev, null.st_rdev);
    EXPECT_EQ(ReadFile(target), Recs({500}));
    std::filesystem::remove_all(outside);
}

// The next save removes the regular files of this user under the save's own
// names, and nothing else: a link or a folder under such a name, another
// user's file, names that are near it.
TEST_F(HighScoresTest, LeftoversOfTheSavesOwnGoAndLookAlikesStay) {
    const std::string outside = MakeTempDir();
    const std::string target = outside + "/kept";
    const std::vector<std::string> gone = {".fourfall.hsc.Ab3xYz", ".fourfall.hsc.000000"};
    std::vector<std::string> kept = {
        ".fourfall.hsc.LnkLnk",  ".fourfall.hsc.DirDir", ".fourfall.hsc.abc",
        ".fourfall.hsc.ABCDEFG", "fourfall.hsc.Ab3xYz",  ".fourfall.hsc.Ab-xYz",
        ".fourfall.hsc.Ab3xY.",  "fourfall.hsc.new",
    };
    const bool root = geteuid() == 0;
    if (root) kept.push_back(".fourfall.hsc.Other1");
    for (bool named : {false, true}) {
        SCOPED_TRACE(named ? "a named file" : "an unnamed file");
        OpenTestScreen();
        Drain();
        WriteFile(target, "kept");
        WriteFile(kFile, Recs({500}));
        for (const std::string& g : gone) WriteFile(g, Recs({1}));
        for (const std::string& k : kept) {
            if (k == ".fourfall.hsc.LnkLnk") {
                ASSERT_EQ(symlink(target.c_str(), k.c_str()), 0);
            } else if (k == ".fourfall.hsc.DirDir") {
                ASSERT_EQ(mkdir(k.c_str(), 0755), 0);
            } else {
                WriteFile(k, "a user's");
            }
        }
        if (root) {
            ASSERT_EQ(chown(".fourfall.hsc.Other1", 65534, 65534), 0);
        }
        NoUnnamedFiles(named);
        Score = 200;
        Type("Di\rq");
        ASSERT_EQ(Run(1), -1);
        EXPECT_EQ(ReadFile(kFile), Recs({500}) + Rec("Di", 200));
        std::vector<std::string> want = kept;
        want.push_back(kFile);
        std::sort(want.begin(), want.end());
        EXPECT_EQ(DirEntries(), want);
        EXPECT_EQ(ReadFile(target), "kept");
        for (const std::string& k : kept) std::filesystem::remove_all(k);
    }
    std::filesystem::remove_all(outside);
}

// In a folder the player may not write, a writable file is rewritten where
// it lies; the run stops with the error only when that fails too.
TEST_F(HighScoresTest, WritableFileInAFolderThatIsNotWritable) {
    struct Folder {
        const char* what;
        std::string file;
        int32_t score;
        std::string saved;
    };
    const Folder cases[] = {
        {"one record more", Recs({500, 300}), 400,
         Rec("R1", 500) + Rec("Di", 400) + Rec("R2", 300)},
        {"twenty records", Twenty(100), 2050, Rec("Di", 2050) + Twenty(100).substr(0, 19 * 32)},
        {"a longer file keeps its first twenty", Twenty(100) + Recs({90, 80}), 150,
         Twenty(100).substr(0, 19 * 32) + Rec("Di", 150)},
        {"an empty file", "", 10, Rec("Di", 10)},
    };
    for (const Folder& c : cases) {
        SCOPED_TRACE(c.what);
        OpenTestScreen();
        Drain();
        ASSERT_EQ(chmod(".", 0777), 0);
        WriteFile(kFile, c.file);
        ASSERT_EQ(chmod(kFile, 0666), 0);
        ASSERT_EQ(chmod(".", 0555), 0);
        const ino_t inode = InodeOf(kFile);
        Score = c.score;
        Type("Di\rq");
        int code = 0;
        if (!AsOrdinaryUser([&] { code = Run(1); })) GTEST_SKIP() << "no seteuid";
        EXPECT_EQ(code, -1);
        EXPECT_EQ(ReadFile(kFile), c.saved);
        EXPECT_EQ(InodeOf(kFile), inode);
        EXPECT_EQ(DirEntries(), std::vector<std::string>{kFile});
        EXPECT_EQ(RowFaces(1), c.saved.substr(0, 32) == Rec("Di", c.score) ? std::vector<int>{10}
                                                                           : std::vector<int>{12});
    }
    // A folder everyone may write that keeps each one's files (the sticky
    // bit, as /tmp): the temporary file is made, the rename over another
    // user's file refused, and the file is rewritten in place.
    if (geteuid() == 0) {
        OpenTestScreen();
        Drain();
        WriteFile(kFile, Recs({500}));
        ASSERT_EQ(chmod(kFile, 0666), 0);
        ASSERT_EQ(chmod(".", 01777), 0);
        const ino_t inode = InodeOf(kFile);
        Score = 400;
        Type("Di\rq");
        int code = 0;
        if (!AsOrdinaryUser([&] { code = Run(1); })) GTEST_SKIP() << "no seteuid";
        EXPECT_EQ(code, -1);
        EXPECT_EQ(ReadFile(kFile), Recs({500}) + Rec("Di", 400));
        EXPECT_EQ(InodeOf(kFile), inode);
        EXPECT_EQ(DirEntries(), std::vector<std::string>{kFile});
    }
    // No room for the longer file: the error, and the old table as it was.
    OpenTestScreen();
    Drain();
    ASSERT_EQ(chmod(".", 0777), 0);
    const std::string nineteen = Twenty(100).substr(0, 19 * 32);
    WriteFile(kFile, nineteen);
    ASSERT_EQ(chmod(kFile, 0666), 0);
    ASSERT_EQ(chmod(".", 0555), 0);
    Score = 5000;
    Type("Jo\r");
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    small.rlim_cur = 19 * 32 + 10;
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    testing::internal::CaptureStdout();
    int code = 0;
    const bool ran = AsOrdinaryUser([&] { code = Run(1); });
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(chmod(".", 0777), 0);
    if (!ran) GTEST_SKIP() << "no seteuid";
    EXPECT_EQ(code, EFBIG);
    EXPECT_EQ(out, "Runtime error 27: cannot replace fourfall.hsc\n");
    EXPECT_EQ(ReadFile(kFile), nineteen);
}

// The lock is the file's own: a run waits while another holds it, and
// writes into the table as that one left it, a new file in its place.
// Equal scores keep the order the insertion gives: the new record goes
// below those with as many points, and records below the one that moved up
// change places among themselves.
TEST_F(HighScoresTest, RunWaitsForTheLockAndWritesIntoTheTableAsItIsNow) {
    WriteFile(kFile, Rec("A", 5) + Rec("B", 5));
    Score = 5;
    Type("N\rq");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Takes the lock, lets the parent see it is held, keeps it a while.
        const int fd = open(kFile, O_RDWR);
        if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
        WriteFile("held", "");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Another run writes meanwhile: the table gets one more record.
        WriteFile("fourfall.hsc.tmp", Rec("A", 5) + Rec("B", 5) + Rec("C", 7));
        if (rename("fourfall.hsc.tmp", kFile) != 0) _exit(1);
        _exit(0);
    }
    while (!std::filesystem::exists("held"))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::filesystem::remove("held");
    ASSERT_EQ(Run(1), -1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile(kFile), Rec("C", 7) + Rec("B", 5) + Rec("A", 5) + Rec("N", 5));
    EXPECT_EQ(RowFaces(4), std::vector<int>{10});
    EXPECT_EQ(DirEntries(), std::vector<std::string>{kFile});
}

}  // namespace
