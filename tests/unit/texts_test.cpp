// Stored texts and their readable forms.
#include "ui/texts.h"

#include <gtest/gtest.h>

#include <vector>

#include "frame/frame_texts.h"
#include "menus/menu_texts.h"
#include "support/test_support.h"

namespace {

std::string Readable(const CountedString& s) {
    return std::string(reinterpret_cast<const char*>(s.Chars), s.Length);
}

CountedString Stored(std::initializer_list<uint8_t> bytes) {
    CountedString s;
    for (uint8_t b : bytes) s.Chars[s.Length++] = b;
    return s;
}

TEST(Descramble, UndoesTheBuildTimeScramblingWithAccentMarkers) {
    constexpr CountedString stored = StoreText<10>(u8"Žuta ćup");
    EXPECT_EQ(stored.Length, 10);
    EXPECT_EQ(Readable(Descramble(stored)), std::string("\x1E"
                                                        "Zuta \x1F"
                                                        "cup"));
    // The stored bytes are not the readable ones.
    EXPECT_NE(Readable(stored), Readable(Descramble(stored)));
    // The same text has the same stored form wherever it is stored.
    constexpr CountedString again = StoreText<10>(u8"Žuta ćup");
    EXPECT_TRUE(SameCounted(stored, again));
    EXPECT_EQ(Readable(Descramble(stored)), Readable(Descramble(stored)));
}

std::vector<uint8_t> Bytes(const CountedString& s) { return {s.Chars, s.Chars + s.Length}; }

TEST(Descramble, StoredTextsAreTheseBytes) {
    // A few of the program's texts, as the build must store them and as they
    // must read: the file name, a title, a caption, and a line with a marker.
    const struct {
        const CountedString& stored;
        std::vector<uint8_t> bytes;
        const char* readable;
    } cases[] = {
        // clang-format off
        {ScoreFileName, {0xC2, 0xCC, 0xD3, 0xD1, 0xC6, 0xC2, 0xC7, 0xC8, 0x8B, 0xC6, 0xD2, 0xC3}, "fourfall.hsc"},
        {MenuTitleText, {0xAE, 0xC2, 0xBF, 0xC3, 0xD9, 0xA0}, "Ready?"},
        {FinalScoreCaptionText, {0xAC, 0xCC, 0xC7, 0xCD, 0xD4, 0xD4, 0x95}, "Points:"},
        {HelpLine1Text, {0xA0, 0xCC, 0xC0, 0xD1, 0xCF, 0xC5, 0xCA, 0x7A, 0xD0, 0xCA, 0xC8, 0x80, 0x8E,
                         0x7B, 0xD3, 0xC2, 0xCA, 0xC2, 0xCF, 0xCE, 0xC0, 0x7C, 0xBE, 0xCA, 0xCB, 0x81},
         "Dobrodo\x1E" "sli - welcome all!"},
        // clang-format on
    };
    for (const auto& k : cases) {
        EXPECT_EQ(Bytes(k.stored), k.bytes) << k.readable;
        EXPECT_EQ(Readable(Descramble(k.stored)), k.readable);
    }
}

TEST(Descramble, WrapsRoundBelowZero) {
    EXPECT_EQ(Descramble(CountedString{}).Length, 0);
    // Stored byte 0 gives 256 minus the amount of its position, which repeats
    // every seven positions.
    EXPECT_EQ(Bytes(Descramble(Stored({0, 0, 0, 0, 0, 0, 0, 0}))),
              (std::vector<uint8_t>{164, 163, 162, 161, 160, 159, 165, 164}));
}

TEST(Descramble, HandlesAWholeTextOf255Characters) {
    CountedString stored;
    stored.Length = 255;
    for (uint8_t& c : stored.Chars) c = 0xFF;
    const CountedString readable = Descramble(stored);
    ASSERT_EQ(readable.Length, 255);
    EXPECT_EQ(Bytes(readable).front(), 163);
    EXPECT_EQ(readable.Chars[253], 162);  // position 254
    EXPECT_EQ(readable.Chars[254], 161);  // position 255
    for (int i = 7; i < 255; ++i) ASSERT_EQ(readable.Chars[i], readable.Chars[i - 7]) << i + 1;
}

TEST(FrameTexts, ClosingMessageShowsAnAccentMark) {
    const std::string closing = Readable(Descramble(ClosingText));
    ASSERT_EQ(closing.size(), 47u);
    bool marked = false;
    for (size_t i = 0; i + 1 < closing.size(); ++i) {
        const char m = closing[i], next = closing[i + 1];
        marked |= (m == 30 && std::string("CSZcsz").find(next) != std::string::npos) ||
                  (m == 31 && (next == 'C' || next == 'c'));
    }
    EXPECT_TRUE(marked) << closing;
    EXPECT_EQ(Descramble(FailureLeadText).Length, 7);
    EXPECT_EQ(Descramble(DriverPathText).Length, 9);
}

}  // namespace
