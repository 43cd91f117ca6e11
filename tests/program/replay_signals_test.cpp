// SIGTERM, SIGHUP and SIGINT to a headless replay that is still running:
// its private folder goes, nothing is written, and the run ends by the
// signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// A game ended at once, and then the name entry waits for a key far in the
// future. Pass by pass (--no-idle-step) its polls would take hours: the
// replay is still running whenever the signal comes.
const char kLongReplay[] =
    "fourfall recording 1\n"
    "start 2001-02-03 04:05:06.070000\n"
    "table none\n"
    "key 3.000000 Enter\nkey 3.500000 Space\nkey 5.000000 Esc\nkey 6.000000 x\n"
    "key 100000.000000 A\n";

const char kOldTable[] = "the table kept before";

std::vector<std::string> Listing(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Hang guard for each wait; the waits end on conditions, long before.
constexpr auto kHang = std::chrono::seconds(60);

template <typename Done>
bool WaitFor(Done done) {
    const auto end = std::chrono::steady_clock::now() + kHang;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The headless replay of long.rec in dir, with TMPDIR set to tmp, its
// output to files in out; ignored is a signal the program starts with
// ignored (0: none).
pid_t StartReplay(const std::string& dir, const std::string& tmp, const std::string& out,
                  int ignored) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) signal(sig, sig == ignored ? SIG_IGN : SIG_DFL);
    const int o = open((out + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open((out + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o < 0 || e < 0 || chdir(dir.c_str()) != 0 || setenv("TMPDIR", tmp.c_str(), 1) != 0)
        _exit(99);
    dup2(o, 1);
    dup2(e, 2);
    execl(FOURFALL_HEADLESS, FOURFALL_HEADLESS, "--replay", "long.rec", "--no-idle-step",
          "--table-out", "out.hsc", "--shot", "end.png", static_cast<char*>(nullptr));
    _exit(98);
}

// Waits for pid to end; false (and the process killed) past the hang guard.
bool WaitForEnd(pid_t pid, int& status) {
    const bool ended = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; });
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return ended;
}

struct ReplayRun {
    std::string dir, tmp, out;
};

ReplayRun MakeRun() {
    ReplayRun r{MakeTempDir(), "", MakeTempDir()};
    r.tmp = r.dir + "/tmp";
    fs::create_directory(r.tmp);
    r.dir += "/run";
    fs::create_directory(r.dir);
    WriteFile(r.dir + "/long.rec", kLongReplay);
    WriteFile(r.dir + "/out.hsc", kOldTable);
    return r;
}

bool ReplayFolderMade(const ReplayRun& r) { return !Listing(r.tmp).empty(); }

TEST(ReplaySignals, EachSignalRemovesTheFolderWritesNothingAndExitsWith128PlusIt) {
    struct Case {
        int sig;
        int delayMs;  // after the replay's folder appears: at once, or deep in the replay
    };
    const Case cases[] = {{SIGTERM, 0},   {SIGHUP, 0},   {SIGINT, 0},
                          {SIGTERM, 300}, {SIGHUP, 300}, {SIGINT, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.sig)) + " " + std::to_string(c.delayMs) + " ms");
        const ReplayRun r = MakeRun();
        const pid_t pid = StartReplay(r.dir, r.tmp, r.out, 0);
        ASSERT_GT(pid, 0);
        const bool made = WaitFor([&] { return ReplayFolderMade(r); });
        std::this_thread::sleep_for(std::chrono::milliseconds(c.delayMs));
        int status = 0;
        // Still running: the run would take hours.
        EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0);
        kill(pid, c.sig);
        ASSERT_TRUE(WaitForEnd(pid, status)) << "the replay did not end";
        EXPECT_TRUE(made) << "the replay made no folder";
        // The exit code names the signal: 128 + its number.
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 128 + c.sig);
        EXPECT_EQ(Listing(r.tmp), std::vector<std::string>{});
        EXPECT_EQ(Listing(r.dir), (std::vector<std::string>{"long.rec", "out.hsc"}));
        EXPECT_EQ(ReadFile(r.dir + "/out.hsc"), kOldTable);
        EXPECT_EQ(ReadFile(r.out + "/stdout"), "");
        EXPECT_EQ(ReadFile(r.out + "/stderr"), "");
    }
}

TEST(ReplaySignals, ASignalIgnoredAtTheStartStaysIgnored) {
    // A script's background job starts with SIGINT ignored.
    const ReplayRun r = MakeRun();
    const pid_t pid = StartReplay(r.dir, r.tmp, r.out, SIGINT);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(WaitFor([&] { return ReplayFolderMade(r); }));
    kill(pid, SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "SIGINT ended the replay";
    kill(pid, SIGTERM);
    ASSERT_TRUE(WaitForEnd(pid, status));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    EXPECT_EQ(Listing(r.tmp), std::vector<std::string>{});
    EXPECT_EQ(ReadFile(r.dir + "/out.hsc"), kOldTable);
}

TEST(ReplaySignals, TheShellSeesExitCode128PlusTheSignal) {
    const ReplayRun r = MakeRun();
    const std::string script = "TMPDIR=" + Quote(r.tmp) + " " + Quote(FOURFALL_HEADLESS) +
                               " --replay long.rec --no-idle-step & pid=$!; "
                               "until [ -n \"$(ls " +
                               Quote(r.tmp) +
                               ")\" ]; do sleep 0.01; done; "
                               "kill -HUP $pid; wait $pid; echo $?";
    std::string out;
    EXPECT_EQ(RunIn(r.dir, "timeout 60 bash -c " + Quote(script) + " 2>/dev/null", &out), 0);
    EXPECT_EQ(out, "129\n");
    EXPECT_EQ(Listing(r.tmp), std::vector<std::string>{});
}

}  // namespace
