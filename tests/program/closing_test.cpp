// The closing screen through the headless runner.
#include <gtest/gtest.h>

#include "frame/frame_texts.h"
#include "platform/headless/screen_png.h"
#include "support/test_support.h"
#include "ui/text.h"

namespace {

TEST(ClosingScreen, ShowsTheMessageWithItsShadowAndEndsOnAnyKey) {
    // What the closing screen must look like, drawn here.
    const std::string dir = MakeTempDir();
    OpenTestScreen();
    DrawAccentedText(7, 7, Descramble(ClosingText), 1);
    ASSERT_TRUE(WriteScreenPng((dir + "/want.png").c_str()));
    const Image want = ReadPng(dir + "/want.png");
    EXPECT_EQ(want.At(7 + 8 * 42 + 4, 7 - 4), EgaRgb(9));  // the acute over the 43rd letter, Ć

    for (const char* key : {"x", "F1", "Esc"}) {
        std::string out;
        const int code = RunIn(dir,
                               Quote(FOURFALL_HEADLESS) + " --keys 'Esc Y shot:closing.png " + key +
                                   "' --shot end.png",
                               &out);
        EXPECT_EQ(code, 0) << key;
        EXPECT_EQ(out, "") << key;
        EXPECT_EQ(ReadFile(dir + "/closing.png"), ReadFile(dir + "/want.png")) << key;
        EXPECT_EQ(ReadFile(dir + "/end.png"), ReadFile(dir + "/want.png")) << key;
    }
}

}  // namespace
