// How both programs start: their options, the start-up text mode and the
// failure line.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "support/test_support.h"

namespace {

const std::string kRunner = FOURFALL_HEADLESS;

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
