// The built program holds no readable text of its screens.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "frame/frame_texts.h"
#include "game/game_texts_shared.h"
#include "support/test_support.h"

namespace {

const CountedString kStoredTexts[] = {
    FailureLeadText, DriverPathText, ClosingText, GameHeadingText, LevelCaptionText,
};

TEST(Strings, NoStoredTextIsReadableInTheProgram) {
    for (const char* program : {FOURFALL_WINDOW, FOURFALL_HEADLESS}) {
        const std::string binary = ReadFile(program);
        ASSERT_GT(binary.size(), 10000u) << program;
        std::string listed;
        ASSERT_EQ(RunIn(".", "strings -n 3 " + Quote(program), &listed), 0);
        std::set<std::string> lines;
        std::istringstream in(listed);
        for (std::string line; std::getline(in, line);) lines.insert(line);
        for (const CountedString& stored : kStoredTexts) {
            const CountedString plain = Descramble(stored);
            const std::string text(reinterpret_cast<const char*>(plain.Chars), plain.Length);
            // Long texts must not appear anywhere; short ones not as a string of their own
            // (they may occur inside the program's symbol names).
            if (text.size() >= 8) {
                EXPECT_EQ(binary.find(text), std::string::npos) << text;
            }
            EXPECT_EQ(lines.count(text), 0u) << text;
        }
    }
}

}  // namespace
