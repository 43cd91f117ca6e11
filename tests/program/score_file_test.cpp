// Several games ending at once in one folder, through fourfall-headless: each
// instance stops at its name entry (a shot into a pipe that nobody reads yet),
// after it has read the table, and goes on when the test lets it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace {

const char kFile[] = "fourfall.hsc";

// One record as the file holds it; dated 9 May 2024, the runs' own date.
std::string Rec(const std::string& name, int16_t points) {
    return ScoreRecordBytes(name, points, "2024 5 9");
}

// An instance that plays a short game (130 points), types the name, stops in
// the name entry at <name>.pipe until released, then saves and shows the
// table (shot <name>.png) and quits.
struct Instance {
    std::string name;
    pid_t pid = -1;
};

Instance Start(const std::string& dir, const std::string& name) {
    Instance in{name};
    const std::string pipe = dir + "/" + name + ".pipe";
    if (mkfifo(pipe.c_str(), 0600) != 0) std::abort();
    std::string keys = "5 Enter Space wait:200 Space wait:200 Esc x wait:1500";
    for (char c : name) keys += std::string(" ") + c;
    keys += " shot:" + name + ".pipe Enter shot:" + name + ".png q Esc Y x";
    in.pid = fork();
    if (in.pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execl(FOURFALL_HEADLESS, FOURFALL_HEADLESS, "--start", "2024-05-09 12:00:00.00", "--keys",
              keys.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return in;
}

// True once the instance waits in open() for a reader of its pipe.
bool Stopped(const Instance& in) {
    for (int seen = 0; seen < 3; ++seen) {
        std::ifstream sys("/proc/" + std::to_string(in.pid) + "/syscall");
        long number = -1;
        sys >> number;
        if (number != SYS_openat && number != SYS_open) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void WaitUntilStopped(const Instance& in) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!Stopped(in)) {
        ASSERT_LT(std::chrono::steady_clock::now(), end) << in.name << " did not reach its name";
        int status;
        ASSERT_EQ(waitpid(in.pid, &status, WNOHANG), 0) << in.name << " ended early";
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Reads the shot from the pipe, which lets the instance go on.
void Release(const std::string& dir, const Instance& in) {
    const int fd = open((dir + "/" + in.name + ".pipe").c_str(), O_RDONLY);
    if (fd < 0) {
        ADD_FAILURE() << "cannot open the pipe of " << in.name;
        return;
    }
    char buf[4096];
    while (read(fd, buf, sizeof buf) > 0) {
    }
    close(fd);
}

int Finish(Instance& in) {
    int status = 0;
    const pid_t pid = in.pid;
    in.pid = -1;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Ends the instances a failed test left waiting.
struct Reaper {
    std::vector<Instance*> runs;
    ~Reaper() {
        for (Instance* in : runs) {
            if (in->pid <= 0) continue;
            kill(in->pid, SIGKILL);
            waitpid(in->pid, nullptr, 0);
        }
    }
};

// The table's row j has text in face colour c (the shot's own colours).
bool RowIn(const Image& shot, int j, int c) {
    for (int y = 20 * j + 14; y < 20 * j + 22; ++y)
        for (int x = 60; x < 600; ++x)
            if (shot.At(x, y) == EgaRgb(c)) return true;
    return false;
}

// While its player types, an instance holds no lock: anyone may take it.
void ExpectNoLockHeld(const std::string& dir) {
    const int fd = open((dir + "/" + kFile).c_str(), O_RDONLY);
    if (fd < 0) {
        ADD_FAILURE() << "no score file";
        return;
    }
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    close(fd);
}

struct Race {
    const char* what;
    bool haveFile;  // else the first instance makes the file
    std::string file;
};

// Two games ending at once: both read the table before either writes, and
// both records are kept; the second table shown is the merged one, its own
// entry marked.
TEST(ScoreFile, TwoGamesEndingAtOnceKeepBothRecords) {
    const Race races[] = {
        {"a table of three", true, Rec("R1", 500) + Rec("R2", 300) + Rec("R3", 100)},
        {"an empty file", true, ""},
        {"no file yet", false, ""},
    };
    for (const Race& r : races) {
        SCOPED_TRACE(r.what);
        const std::string dir = MakeTempDir();
        if (r.haveFile) WriteFile(dir + "/" + kFile, r.file);
        Instance ann = Start(dir, "Ann");
        Instance bob;
        Reaper reaper{{&ann, &bob}};
        WaitUntilStopped(ann);
        bob = Start(dir, "Bob");
        WaitUntilStopped(bob);
        ExpectNoLockHeld(dir);
        Release(dir, ann);
        EXPECT_EQ(Finish(ann), 0);
        Release(dir, bob);
        EXPECT_EQ(Finish(bob), 0);

        std::string want = r.file.substr(0, 64) + Rec("Ann", 130) + Rec("Bob", 130);
        if (r.file.size() > 64) want += r.file.substr(64);
        EXPECT_EQ(ReadFile(dir + "/" + kFile), want);
        const int first = static_cast<int>(r.file.size() / 32 > 2 ? 3 : r.file.size() / 32 + 1);
        const Image annTable = ReadPng(dir + "/Ann.png");
        const Image bobTable = ReadPng(dir + "/Bob.png");
        ASSERT_EQ(bobTable.width, 640);
        ASSERT_EQ(annTable.width, 640);
        EXPECT_TRUE(RowIn(annTable, first, 10));
        EXPECT_FALSE(RowIn(annTable, first + 1, 10));
        EXPECT_TRUE(RowIn(bobTable, first, 12));
        EXPECT_TRUE(RowIn(bobTable, first + 1, 10));
        EXPECT_FALSE(RowIn(bobTable, first, 10));
        std::filesystem::remove_all(dir);
    }
}

// Eight games ending at once, let go together: every record is kept.
TEST(ScoreFile, EightGamesAtOnceKeepEveryRecord) {
    const std::string dir = MakeTempDir();
    WriteFile(dir + "/" + kFile, Rec("R1", 500) + Rec("R2", 100));
    const std::vector<std::string> names = {"Al", "Bo", "Cy", "Di", "Ed", "Fa", "Gus", "Hu"};
    std::vector<Instance> runs;
    runs.reserve(names.size());
    Reaper reaper;
    for (const std::string& n : names) {
        runs.push_back(Start(dir, n));
        reaper.runs.push_back(&runs.back());
    }
    for (const Instance& in : runs) WaitUntilStopped(in);
    std::vector<std::thread> releases;
    for (const Instance& in : runs) releases.emplace_back([&dir, in] { Release(dir, in); });
    for (std::thread& t : releases) t.join();
    for (Instance& in : runs) EXPECT_EQ(Finish(in), 0) << in.name;
    const std::string file = ReadFile(dir + "/" + kFile);
    ASSERT_EQ(file.size(), 10u * 32);
    EXPECT_EQ(file.substr(0, 32), Rec("R1", 500));
    EXPECT_EQ(file.substr(9 * 32), Rec("R2", 100));
    for (const std::string& n : names)
        EXPECT_NE(file.find(Rec(n, 130)), std::string::npos) << n << " was lost";
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string f = e.path().filename();
        if (f != kFile && f.find(".p") == std::string::npos) left.push_back(f);
    }
    EXPECT_EQ(left, std::vector<std::string>{});
    std::filesystem::remove_all(dir);
}

}  // namespace
