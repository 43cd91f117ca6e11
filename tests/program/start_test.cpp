// How both programs start: their options, the start-up text mode and the
// failure line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "support/test_support.h"

namespace {

const std::string kRunner = FOURFALL_HEADLESS;
const std::string kWindow = FOURFALL_WINDOW;
// No display and no video driver: a program that tried to open its window
// would say so and end with 1.
const std::string kNoDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ";

bool Empty(const std::string& dir) { return std::filesystem::is_empty(dir); }

int Mode(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// A game of a few pieces whose score earns a place as "Ann", then quitting.
const char kGameScript[] =
    "'Enter Space wait:200 Space wait:200 Esc x wait:1500 A n n Enter Esc Esc Y x'";

// --help and --version answer on standard output and end with 0, before the
// display is opened and without touching the folder; a wrong argument gives
// one line on standard error and 64.
TEST(Start, HelpVersionAndUsageErrorsOpenNothing) {
    const std::string dir = MakeTempDir();
    for (const std::string& program : {kWindow, kRunner}) {
        const std::string name = program == kWindow ? "fourfall" : "fourfall-headless";
        SCOPED_TRACE(name);
        for (const char* args : {"--help", "-h", "--keys-file missing.txt --help", "--version"}) {
            if (program == kWindow && std::string(args).find("keys") != std::string::npos) continue;
            const CommandOutcome r = RunCapturing(dir, kNoDisplay + Quote(program) + " " + args);
            EXPECT_EQ(r.code, 0) << args;
            EXPECT_EQ(r.err, "") << args;
            if (std::string(args) == "--version") {
                EXPECT_EQ(r.out, "fourfall " FOURFALL_VERSION "\n");
            } else {
                EXPECT_EQ(r.out.rfind("usage: " + name + " [OPTION]...\n", 0), 0u) << r.out;
                for (const char* option :
                     {"--data-dir DIR", "--xdg-data-dir", "-h, --help", "--version"})
                    EXPECT_NE(r.out.find(option), std::string::npos) << option;
            }
        }
        for (const char* args : {"--bogus", "--data-dir", "--data-dir ''", "--help=x", "-h=x",
                                 "-hx", "--xdg-data-dir=yes", "--data-dir a --xdg-data-dir"}) {
            const CommandOutcome r = RunCapturing(dir, kNoDisplay + Quote(program) + " " + args);
            EXPECT_EQ(r.code, 64) << args;
            EXPECT_EQ(r.out, "") << args;
            EXPECT_EQ(r.err.rfind(name + ": ", 0), 0u) << args << ": " << r.err;
            EXPECT_NE(r.err.find("; usage: " + name + " [--"), std::string::npos) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args << ": " << r.err;
        }
        // Help that cannot be written is a failure.
        EXPECT_EQ(RunCapturing(dir, Quote(program) + " --help >/dev/full").code, 1);
    }
    EXPECT_TRUE(Empty(dir));
    std::filesystem::remove_all(dir);
}

// The score file goes to the chosen folder, which is made with mode 0700
// when missing; without an option it stays in the current folder.
TEST(Start, DataFolderIsMadeAndHoldsTheScores) {
    const std::string root = MakeTempDir();
    const std::string start = root + "/start";
    std::filesystem::create_directory(start);
    const std::string game = Quote(kRunner) + " --keys " + kGameScript;
    struct Case {
        std::string env;
        std::string args;
        std::string folder;  // where the file must be, under root
        std::vector<std::string> made;
    };
    const Case cases[] = {
        {"XDG_DATA_HOME=" + root + "/xdg",
         "--xdg-data-dir",
         "xdg/fourfall",
         {"xdg", "xdg/fourfall"}},
        {"-u XDG_DATA_HOME HOME=" + root + "/home",
         "--xdg-data-dir",
         "home/.local/share/fourfall",
         {"home", "home/.local", "home/.local/share", "home/.local/share/fourfall"}},
        {"XDG_DATA_HOME=relative HOME=" + root + "/home2/",
         "--xdg-data-dir",
         "home2/.local/share/fourfall",
         {"home2/.local/share/fourfall"}},
        {"XDG_DATA_HOME= HOME=" + root + "/home3",
         "--xdg-data-dir",
         "home3/.local/share/fourfall",
         {"home3"}},
        {"", "--data-dir ../given/deeper/", "given/deeper", {"given", "given/deeper"}},
        {"", "--data-dir=" + root + "/given2", "given2", {"given2"}},
        {"XDG_DATA_HOME=" + root + "/unused", "", "start", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env + " " + c.args);
        // A umask that takes the owner's bits away changes nothing.
        const CommandOutcome r =
            RunCapturing(start, "umask 0277 && env " + c.env + " " + game + " " + c.args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(std::filesystem::is_regular_file(root + "/" + c.folder + "/fourfall.hsc"));
        for (const std::string& made : c.made) EXPECT_EQ(Mode(root + "/" + made), 0700) << made;
        std::filesystem::remove(root + "/" + c.folder + "/fourfall.hsc");
    }
    EXPECT_FALSE(std::filesystem::exists(root + "/unused"));
    // A folder that is there keeps its mode; a shot named by the script lands
    // where the run started.
    std::filesystem::create_directory(root + "/open");
    chmod((root + "/open").c_str(), 0755);
    const CommandOutcome r =
        RunCapturing(start, Quote(kRunner) + " --data-dir ../open --shot end.png " +
                                "--keys 'shot:menu.png Esc Y x'");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Mode(root + "/open"), 0755);
    EXPECT_TRUE(std::filesystem::exists(start + "/menu.png"));
    EXPECT_TRUE(std::filesystem::exists(start + "/end.png"));
    std::filesystem::remove_all(root);
}

// A folder that cannot be made: one line on standard error and exit code 1,
// before the display is opened and before anything is written.
TEST(Start, DataFolderThatCannotBeMadeEndsTheRunWith1) {
    const std::string root = MakeTempDir();
    chmod(root.c_str(), 0755);
    WriteFile(root + "/file", "");
    std::filesystem::create_directory(root + "/readonly");
    chmod((root + "/readonly").c_str(), 0555);
    // Root may write anywhere; the read-only case runs as another user then.
    const std::string asUser =
        geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    const struct {
        std::string env;
        std::string run;
        std::string args;
        std::string reason;
    } cases[] = {
        {"XDG_DATA_HOME=" + root + "/file", "", "--xdg-data-dir",
         root + "/file/fourfall: " + root + "/file: Not a directory"},
        {"", "", "--data-dir " + root + "/file", root + "/file: Not a directory"},
        {"-u XDG_DATA_HOME HOME=" + root + "/readonly", asUser, "--xdg-data-dir",
         root + "/readonly/.local/share/fourfall: " + root + "/readonly/.local: Permission denied"},
        {"", asUser, "--data-dir " + root + "/readonly/scores",
         root + "/readonly/scores: Permission denied"},
    };
    for (const std::string& program : {kWindow, kRunner}) {
        const std::string name = program == kWindow ? "fourfall" : "fourfall-headless";
        for (const auto& c : cases) {
            SCOPED_TRACE(name + " " + c.env + " " + c.args);
            const CommandOutcome r = RunCapturing(
                root, kNoDisplay + c.env + " " + c.run + Quote(program) + " " + c.args);
            EXPECT_EQ(r.code, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, name + ": cannot make the data folder " + c.reason + "\n");
        }
    }
    EXPECT_EQ(Mode(root + "/readonly"), 0555);
    EXPECT_TRUE(std::filesystem::is_empty(root + "/readonly"));
    chmod((root + "/readonly").c_str(), 0755);
    std::filesystem::remove_all(root);
}

// A number outside the text modes is taken as mode 3: the menu keeps its
// colours, as it does in mode 3, and mode 259 still turns them grey.
TEST(Start, TextModesOutsideTheTextModesStartAsMode3) {
    const std::string dir = MakeTempDir();
    auto menu = [&](const std::string& mode) {
        const std::string shot = "menu-" + mode + ".png";
        EXPECT_EQ(RunIn(dir, Quote(kRunner) + " --text-mode " + mode + " --keys '5 shot:" + shot +
                                 " Esc Y x'"),
                  0)
            << mode;
        return ReadFile(dir + "/" + shot);
    };
    const std::string colour = menu("3");
    ASSERT_GT(colour.size(), 500u);
    for (const char* mode : {"4", "6", "8", "260", "65535"}) EXPECT_EQ(menu(mode), colour) << mode;
    EXPECT_NE(menu("259"), colour);
    std::filesystem::remove_all(dir);
}

// The failure line cannot be written: the run-time error report names the
// error number as the exit code.
TEST(Start, FailureLineThatCannotBeWrittenEndsWithTheErrorNumber) {
    const std::string dir = MakeTempDir();
    EXPECT_EQ(RunIn(dir, Quote(kRunner) + " --no-display --keys x >/dev/full"), ENOSPC);
    std::filesystem::remove_all(dir);
}

}  // namespace
