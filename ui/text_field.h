// The text entry field: a row of cells in a captioned box where the player
// types one line. The caller sets the Entry* settings and empties EntryText.
#pragma once

#include <cstdint>

#include "platform/counted_string.h"

extern uint8_t EntryX;           // cell i starts at EntryX + 11i
extern uint8_t EntryY;           // top row of the cells
extern uint8_t EntryMax;         // number of cells
extern uint8_t EntryBlankColor;  // shadow colour of an empty cell's block
extern uint8_t EntryTextColor;   // shadow colour of typed characters
extern CountedString EntryText;  // the text typed so far, and the result

// Draws the field and takes keys until Enter; the typed text is appended to
// EntryText.
void ReadTextField();
