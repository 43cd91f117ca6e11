// fourfall-headless as a program: its options, exit codes and determinism.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/test_support.h"

namespace {

// Runs the headless program through the shell and checks its exit codes, its messages and that
// equal input gives equal output. Headless starts it in a given folder, returns the exit code and
// standard output, and leaves the error output in stderr.txt there for the test to read. The tests
// use new folders where files from an earlier run could blur the result.
const std::string kRunner = FOURFALL_HEADLESS;

struct RunResult {
    int code;
    std::string out;
};

// args goes to the shell unquoted, so callers quote values with spaces. stderr.txt is replaced by
// each run in the same folder.
RunResult Headless(const std::string& dir, const std::string& args) {
    RunResult r;
    r.code = RunIn(dir, Quote(kRunner) + " " + args + " 2>stderr.txt", &r.out);
    return r;
}

TEST(Runner, WithoutADisplayWritesOneLineAndExits1) {
    const std::string dir = MakeTempDir();
    const RunResult r = Headless(dir, "--no-display --keys 'x'");
    EXPECT_EQ(r.code, 1);
    // This message belongs on standard output; the error output stays empty.
    EXPECT_EQ(r.out, "Startup: no display (started with --no-display)\n");
    EXPECT_EQ(ReadFile(dir + "/stderr.txt"), "");
}

TEST(Runner, UsageErrorsGiveOneLineAndExit64) {
    // Each entry breaks one rule, such as a missing value, two sources of keys, a start without
    // hundredths, 30 February, hour 24, a negative mode or a fraction of a millisecond. In 'Enter
    // enter' the second name is the bad one, as case counts.
    const char* cases[] = {
        "--bogus",
        "--keys",
        "--keys 'Enter enter'",
        "--keys a --keys-file k.txt",
        "--keys-file missing.txt",
        "--start '2000-01-01 12:00:00'",
        "--start '2000-02-30 12:00:00.00'",
        "--start '2000-01-01 24:00:00.00'",
        "--text-mode -1",
        "--max-ms 1.5",
    };
    for (const char* args : cases) {
        const std::string dir = MakeTempDir();
        const RunResult r = Headless(dir, args);
        EXPECT_EQ(r.code, 64) << args;
        EXPECT_EQ(r.out, "") << args;
        const std::string err = ReadFile(dir + "/stderr.txt");
        EXPECT_EQ(err.rfind("fourfall-headless: ", 0), 0u) << args << ": " << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << args << ": " << err;
    }
}

TEST(Runner, EndsWith125WhenTheScriptIsUsedUpAnd124PastTheLimit) {
    const std::string dir = MakeTempDir();
    EXPECT_EQ(Headless(dir, "--keys ''").code, 125);
    // The speed measurement at start-up alone takes more than 50 ms.
    EXPECT_EQ(Headless(dir, "--max-ms 50").code, 124);
    // The limit of 100 s comes before the key at 200 s, so a script with keys left ends with 124,
    // not 125.
    EXPECT_EQ(Headless(dir, "--max-ms 100000 --keys 'wait:200000 x'").code, 124);
}

TEST(Runner, SameStartAndScriptGiveTheSameScreensSoundsAndFiles) {
    const std::string script =
        "wait:1500 Enter wait:700 1 9 9 Space wait:900 8 Space wait:3000 Esc wait:500";
    std::string shots[2], sounds[2];
    int codes[2];
    for (int i = 0; i < 2; ++i) {
        const std::string dir = MakeTempDir();
        WriteFile(dir + "/keys.txt", script);
        // --start fixes the clock, which would otherwise differ between the two runs.
        codes[i] = Headless(dir,
                            "--keys-file keys.txt --start '2001-02-03 04:05:06.07' "
                            "--shot end.png --sound-log sound.txt")
                       .code;
        shots[i] = ReadFile(dir + "/end.png");
        sounds[i] = ReadFile(dir + "/sound.txt");
    }
    EXPECT_EQ(codes[0], codes[1]);
    // Rules out two missing pictures, which would also compare equal.
    EXPECT_GT(shots[0].size(), 100u);
    EXPECT_EQ(shots[0], shots[1]);
    EXPECT_EQ(sounds[0], sounds[1]);
    // --keys gives what --keys-file gives.
    const std::string dir = MakeTempDir();
    // Quote keeps the script, which has spaces, one argument. This folder has no keys.txt, so the
    // keys can only come from the command line.
    Headless(dir, "--keys " + Quote(script) + " --start '2001-02-03 04:05:06.07' --shot end.png");
    EXPECT_EQ(ReadFile(dir + "/end.png"), shots[0]);
}

}  // namespace
