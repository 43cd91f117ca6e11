// A new high-score table is on the disk before HighScores returns, and so is
// the rename that put it in place: the unit tests are linked with fsync and
// fdatasync wrapped (tests/CMakeLists.txt), and the wrappers note what each
// synced file held at that moment, or for a folder what its score file held.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "menus/high_scores.h"
#include "platform/calendar.h"
#include "platform/clock.h"
#include "platform/headless/headless.h"
#include "platform/keyboard.h"
#include "state/shared_state.h"
#include "support/test_support.h"

extern "C" int __real_fsync(int fd);
extern "C" int __real_fdatasync(int fd);

namespace {

bool gNoting = false;
std::vector<std::string> gSynced;  // the bytes of each file synced while noting

void Note(int fd) {
    if (!gNoting) return;
    char link[4096];
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(proc.c_str(), link, sizeof link - 1);
    if (n <= 0) return;
    link[n] = '\0';
    // A synced folder is noted by what its score file holds at that moment.
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        gSynced.push_back("folder:" + ReadFile(std::string(link) + "/fourfall.hsc"));
    } else {
        // Read through the descriptor: a file with no name yet has none to open.
        gSynced.push_back(ReadFile(proc));
    }
}

}  // namespace

extern "C" int __wrap_fsync(int fd) {
    Note(fd);
    return __real_fsync(fd);
}

extern "C" int __wrap_fdatasync(int fd) {
    Note(fd);
    return __real_fdatasync(fd);
}

namespace {

TEST(ScoreFileSync, TheNewTableIsSyncedBeforeTheCallReturns) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    const std::string dir = MakeTempDir();
    ASSERT_EQ(chdir(dir.c_str()), 0);
    SetHeadlessThrowOnHalt(true);
    SetStartDateTime(DaysFromCivil(1996, 3, 7), 0);
    OpenTestScreen();
    while (KeyPressed()) ReadKey();
    for (char c : std::string("Ann\rq")) ASSERT_TRUE(PushKeystroke(static_cast<uint8_t>(c), 0));
    CurrentEntry = ScoreRecord{};
    Score = 150;
    gSynced.clear();
    gNoting = true;
    try {
        HighScores(1);
    } catch (const HeadlessExit& e) {
        ADD_FAILURE() << "the program stopped with " << e.code;
    }
    gNoting = false;
    const std::string table = ReadFile("fourfall.hsc");
    EXPECT_EQ(table.size(), 32u);
    bool synced = false;
    for (const std::string& bytes : gSynced) synced |= bytes == table;
    EXPECT_TRUE(synced) << gSynced.size() << " files synced, none holding the new table";
    // The rename that put it in place reached the disk too: the folder was
    // synced once the name held the new table.
    bool folder = false;
    for (const std::string& bytes : gSynced) folder |= bytes == "folder:" + table;
    EXPECT_TRUE(folder) << "the folder was not synced after the rename";
    ASSERT_EQ(chdir(cwd), 0);
    SetHeadlessThrowOnHalt(false);
}

}  // namespace
