/*
 * Runs a one-line entry field: ReadTextField draws the box and its empty cells, then waits for
 * keys and repaints one cell for each accepted character or Backspace until Enter. The cell
 * position and the length of EntryText advance together, which relies on the text being empty at
 * the start.
 */
#include "ui/text_field.h"

#include "platform/key_codes.h"
#include "platform/keyboard.h"
#include "ui/boxes.h"
#include "ui/text.h"
#include "ui/texts.h"

namespace {

inline constexpr CountedString FieldCaptionText = StoreText<9>(u8"Your name");

// The full 8 x 8 block that marks an empty cell.
constexpr uint8_t kBlock = 219;

bool Accepted(uint8_t k) {
    return k == ' ' || (k >= '0' && k <= '9') || (k >= 'A' && k <= 'Z') || (k >= 'a' && k <= 'z');
}

int16_t CellX(uint8_t EntryX, uint16_t p) { return static_cast<int16_t>(EntryX + 11 * p); }

}  // namespace

void ReadTextField(uint8_t EntryX, uint8_t EntryY, uint8_t EntryMax, uint8_t EntryBlankColor,
                   uint8_t EntryTextColor, CountedString& EntryText) {
    DrawCaptionBox(EntryX - 10, EntryY - 30, 11 * EntryMax + EntryX + 30, EntryY + 40, 2,
                   Descramble(FieldCaptionText));
    for (uint16_t i = 1; i <= EntryMax; ++i)
        DrawShadowText(CellX(EntryX, i), EntryY, MakeCounted(kBlock), EntryBlankColor);
    // The next cell to fill, from 1 to EntryMax + 1; at the upper end characters are ignored, but
    // Backspace and Enter still work.
    uint16_t p = 1;
    for (;;) {
        while (!KeyPressed()) {
        }
        const uint8_t k1 = ReadKey();
        // A key without a character code counts as the character of its scan code.
        const uint8_t k = k1 == 0 ? ReadKey() : k1;
        if (Accepted(k) && p <= EntryMax) {
            DrawShadowText(CellX(EntryX, p), EntryY, MakeCounted(k), EntryTextColor);
            AppendCounted(EntryText, MakeCounted(k));
            ++p;
        }
        if (k == KeyBackspace && p > 1) {
            --p;
            DrawShadowText(CellX(EntryX, p), EntryY, MakeCounted(kBlock), EntryBlankColor);
            // After Backspace on "abc", p goes from 4 to 3 and the length is cut to 2.
            if (EntryText.Length > p - 1) EntryText.Length = static_cast<uint8_t>(p - 1);
        }
        // Tests k1, not k, so a scan code equal to KeyEnter does not end the entry.
        if (k1 == KeyEnter) return;
    }
}
