// The text entry field: its frame, its cells and the keys it takes.
#include "ui/text_field.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/graphics.h"
#include "platform/headless/headless.h"
#include "platform/keyboard.h"
#include "support/test_support.h"
#include "ui/text.h"

namespace {

struct Key {
    uint8_t ch, scan;
};
constexpr Key kEnter{13, 0}, kBackspace{8, 0}, kEscape{27, 0}, kTab{9, 0}, kF1{0, 59}, kUp{0, 72},
    kDelete{0, 83}, kF7{0, 65}, kScan13{0, 13};
Key Ch(char c) { return {static_cast<uint8_t>(c), 0}; }

void Drain() {
    while (KeyPressed()) ReadKey();
}

// Sets the field up as the name entry does and types the keys.
std::string RunField(const std::vector<Key>& keys, uint8_t x = 210, uint8_t y = 200,
                     uint8_t max = 20) {
    OpenTestScreen();
    Drain();
    for (const Key& k : keys) EXPECT_TRUE(PushKeystroke(k.ch, k.scan));
    CountedString EntryText;
    SetHeadlessThrowOnHalt(true);
    try {
        ReadTextField(x, y, max, 0, 6, EntryText);
    } catch (const HeadlessExit& e) {
        ADD_FAILURE() << "the field waited for another key, exit " << e.code;
    }
    SetHeadlessThrowOnHalt(false);
    return std::string(reinterpret_cast<const char*>(EntryText.Chars), EntryText.Length);
}

// A cell with its shadow: 9 x 9 pixels.
std::vector<std::string> CellAsDrawn(int x, int y) { return ScreenRows(x, y, x + 8, y + 8); }
// How a cell showing ch (219: the empty mark) looks on the box face.
std::vector<std::string> ExpectedCell(uint8_t ch) {
    OpenTestScreen();
    SetFillStyle(1, 8);
    Bar(290, 290, 320, 320);
    DrawShadowText(300, 300, MakeCounted(uint8_t{219}), 0);
    if (ch != 219) DrawShadowText(300, 300, MakeCounted(ch), 6);
    return ScreenRows(300, 300, 308, 308);
}

TEST(TextField, EnterFirstDrawsTheFrameAndEmptyCells) {
    const auto empty = ExpectedCell(219);
    EXPECT_EQ(RunField({kEnter}), "");
    // The box from (200, 170) to (460, 240) with its caption at y 176.
    EXPECT_EQ(GetPixel(200, 170), 7);
    EXPECT_EQ(GetPixel(460, 170), 7);
    EXPECT_EQ(GetPixel(460, 240), 0);
    EXPECT_EQ(GetPixel(201, 171), 8);
    EXPECT_GT(CountColor(290, 176, 370, 183, 10), 0);
    EXPECT_EQ(CountColor(200, 170, 460, 175, 10), 0);
    for (int i = 1; i <= 20; ++i) {
        const int x = 210 + 11 * i;
        const auto cell = ScreenRows(x, 200, x + 8, 208);
        EXPECT_EQ(cell, empty) << "cell " << i;
    }
    // Nothing past the twentieth cell.
    EXPECT_EQ(CountColor(439, 195, 459, 215, 0), 0);
}

TEST(TextField, KeysAndWhatTheyLeave) {
    const struct {
        const char* what;
        std::vector<Key> keys;
        std::string text;
    } cases[] = {
        {"letters keep their case", {Ch('M'), Ch('i'), Ch(' '), Ch('7'), kEnter}, "Mi 7"},
        {"a b Backspace c", {Ch('a'), Ch('b'), kBackspace, Ch('c'), kEnter}, "ac"},
        {"Backspace on nothing", {kBackspace, kBackspace, Ch('x'), kEnter}, "x"},
        {"Escape, Tab, F1 and punctuation are ignored",
         {kEscape, kTab, kF1, Ch('.'), Ch('!'), Ch('-'), Ch('_'), Ch('z'), kEnter},
         "z"},
        {"keys without a character enter their scan code", {kUp, kDelete, kF7, kEnter}, "HSA"},
        {"only the Enter character ends the field", {kScan13, Ch('q'), kEnter}, "q"},
    };
    for (const auto& c : cases) EXPECT_EQ(RunField(c.keys), c.text) << c.what;
}

TEST(TextField, CharactersGoIntoTheirCells) {
    EXPECT_EQ(RunField({Ch('a'), Ch('b'), kBackspace, Ch('c'), kEnter}), "ac");
    const auto first = CellAsDrawn(221, 200);
    const auto second = CellAsDrawn(232, 200);
    const auto third = CellAsDrawn(243, 200);
    EXPECT_EQ(first, ExpectedCell('a'));
    EXPECT_EQ(second, ExpectedCell('c'));
    EXPECT_EQ(third, ExpectedCell(219));
}

TEST(TextField, FullFieldTakesNoMoreUntilBackspace) {
    // Three cells at x 61, 72 and 83, y 100.
    EXPECT_EQ(RunField({Ch('a'), Ch('b'), Ch('c'), Ch('d'), Ch('e'), kEnter}, 50, 100, 3), "abc");
    // The box from (40, 70) to (113, 140); the place of a fourth cell stays face.
    EXPECT_EQ(GetPixel(40, 70), 7);
    EXPECT_EQ(GetPixel(113, 140), 0);
    EXPECT_EQ(CountColor(94, 100, 103, 109, 8), 100);
    const auto full = CellAsDrawn(83, 100);
    EXPECT_EQ(full, ExpectedCell('c'));
    EXPECT_EQ(RunField({Ch('a'), Ch('b'), Ch('c'), Ch('d'), kBackspace, Ch('Q'), Ch('R'), kEnter},
                       50, 100, 3),
              "abQ");
    const auto again = CellAsDrawn(83, 100);
    EXPECT_EQ(again, ExpectedCell('Q'));
}

TEST(TextField, TakesAKeyWaitingBeforeTheCall) {
    // RunField queues every key before the call; the field must not empty the queue.
    EXPECT_EQ(RunField({Ch('k'), kEnter}), "k");
    EXPECT_FALSE(KeyPressed());
}

}  // namespace
