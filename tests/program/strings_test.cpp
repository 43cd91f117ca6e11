// The built program holds no readable text of its screens.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "frame/frame_texts.h"
#include "game/game_texts.h"
#include "game/game_texts_shared.h"
#include "menus/menu_texts.h"
#include "support/test_support.h"

namespace {

// The texts of the screens, the failure line's lead and the file's name. (The
// phrases of the file error report, such as "cannot open ", are stored the
// same way but are too common to look for: the system's libraries hold them.)
const CountedString kStoredTexts[] = {
    FailureLeadText,  DriverPathText,        ClosingText,           GameHeadingText,
    LevelCaptionText, StatisticsCaptionText, TotalLabelText,        TopLeftHeadingText,
    LinesCaptionText, LegendCaptionText,     DownKeyText,           DownLabelText,
    RotateLabelText,  LegendLine1Text,       LegendLine2Text,       LegendLine3Text,
    ScoreCaptionText, SpeedCaptionText,      SoundCaptionText,      StyleCaptionText,
    MenuTitleText,    MenuLine1Text,         MenuLine2Text,         MenuLine3Text,
    MenuLine4Text,    MenuLine5Text,         MenuLine6Text,         MenuBottomText,
    SoundOnText,      SoundOffText,          FinalScoreCaptionText, QuitQuestionText,
    HelpTitleText,    HelpFootText,          HelpLine1Text,         HelpLine2Text,
    HelpLine3Text,    HelpLine4Text,         HelpLine5Text,         HelpLine6Text,
    HelpLine7Text,    HelpLine8Text,         HelpLine9Text,         HelpLine10Text,
    HelpLine11Text,   HelpLine12Text,        ScoreFileName,         TableTitleText,
    EntryTitleText,   EntryHintText,         StdoutFailedText,
};

TEST(Strings, NoStoredTextIsReadableInTheProgram) {
    const std::string dir = MakeTempDir();
    for (const char* built : {FOURFALL_WINDOW, FOURFALL_HEADLESS}) {
        // As shipped: without the debugging symbols, which name the texts' variables.
        const std::string program = dir + "/program";
        ASSERT_EQ(RunIn(dir, "strip --strip-all -o program " + Quote(built)), 0);
        const std::string binary = ReadFile(program);
        ASSERT_GT(binary.size(), 10000u) << built;
        std::string listed;
        ASSERT_EQ(RunIn(dir, "strings -n 3 program", &listed), 0);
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
