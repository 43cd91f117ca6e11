// The text entry field: a row of cells in a captioned box where the player
// types one line.
#pragma once

#include <cstdint>

#include "platform/counted_string.h"

// Draws the field and takes keys until Enter; the typed text is appended to
// EntryText, which the caller empties first. Cell i starts at EntryX + 11i,
// EntryY is the cells' top row and EntryMax their number; EntryBlankColor is
// the shadow colour of an empty cell's block, EntryTextColor that of typed
// characters.
void ReadTextField(uint8_t EntryX, uint8_t EntryY, uint8_t EntryMax, uint8_t EntryBlankColor,
                   uint8_t EntryTextColor, CountedString& EntryText);
