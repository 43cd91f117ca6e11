// Bevelled boxes and number fields, the elements every screen is built from.
#pragma once

#include <cstdint>

#include "platform/counted_string.h"

// A box lit from the top left with its caption centred near the top and a
// small black mark in the top-left corner. Leaves colour 0, fill 1 in 8.
void DrawCaptionBox(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t c,
                    const CountedString& caption);
void DrawBevel(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
// Clears the strip of a number field and shows value centred between x1 and
// x2; y is 2 pixels above the digits. Leaves colour c + 8, fill 1 in 8.
void DrawNumberBox(int16_t x1, int16_t x2, int16_t y, uint8_t c, int16_t value);

// A 32-bit value for a 16-bit field: clamped, so that a large score shows as
// 32767 instead of wrapping round to a negative number.
int16_t ClampToInt16(int32_t value);
