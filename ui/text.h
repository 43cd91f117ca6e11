// Text with a one-pixel shadow: the shadow in colour c one pixel right and
// below, the face in c + 8. Both routines leave the colour at c + 8.
#pragma once

#include <cstdint>

#include "platform/counted_string.h"

void DrawShadowText(int16_t x, int16_t y, const CountedString& text, uint8_t c);
// As DrawShadowText, but a marker (30 or 31) before a letter draws its mark
// (caron, acute or stroke) and is taken out of the text.
void DrawAccentedText(int16_t x, int16_t y, const CountedString& text, uint8_t c);
// kind 1 a caron or acute with both layers, 2 its face alone, 3 a stroke with
// both layers, 4 its face alone; wide 1 the caron or long stroke.
void DrawAccent(int16_t x, int16_t y, uint8_t c, uint8_t kind, uint8_t wide);
