// Stored texts and their readable forms.
#include "ui/texts.h"

#include <gtest/gtest.h>

#include "frame/frame_texts.h"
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

TEST(Descramble, TakesOffTheAmountOfEachPositionModulo256) {
    EXPECT_EQ(Descramble(CountedString{}).Length, 0);
    // Stored byte 0 wraps round to 256 minus the amount K + i mod M.
    const CountedString zeros = Descramble(Stored({0, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_EQ(zeros.Length, 8);
    for (int i = 1; i <= 8; ++i) {
        EXPECT_EQ(zeros.Chars[i - 1], (256 - ScrambleOffset - i % ScrambleModulus) % 256) << i;
    }
    // At a multiple of M only K is taken off.
    EXPECT_EQ(zeros.Chars[ScrambleModulus - 1], 256 - ScrambleOffset);
}

TEST(Descramble, HandlesAWholeTextOf255Characters) {
    CountedString stored;
    stored.Length = 255;
    for (int i = 0; i < 255; ++i) stored.Chars[i] = static_cast<uint8_t>(i * 7);
    const CountedString readable = Descramble(stored);
    ASSERT_EQ(readable.Length, 255);
    for (int i = 1; i <= 255; ++i) {
        EXPECT_EQ(readable.Chars[i - 1],
                  static_cast<uint8_t>((i - 1) * 7 - ScrambleOffset - i % ScrambleModulus));
    }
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
