// The graphics device: a 640 x 480 picture of colour numbers 0..15 with the
// drawing operations the program uses. Colours reach the screen through 64
// colour registers, so a palette change recolours what is already drawn.
#pragma once

#include <cstdint>

#include "counted_string.h"

constexpr int16_t ScreenWidth = 640;
constexpr int16_t ScreenHeight = 480;

// Error codes kept by GraphResult.
constexpr int16_t grOk = 0;
constexpr int16_t grNotDetected = -2;
constexpr int16_t grNoInitGraph = -1;

// The driver image held in the program. Registering it makes the display
// backend usable; a negative result means no display could be opened.
extern const uint8_t EgaVgaDriver[];
int16_t RegisterBGIdriver(const void* driver);
void DetectGraph(int16_t& driver, int16_t& mode);
void InitGraph(int16_t& driver, int16_t& mode, const CountedString& path);
void CloseGraph();
// The last error code; reading it resets it to grOk.
int16_t GraphResult();
CountedString GraphErrorMsg(int16_t code);

void ClearDevice();
void SetBkColor(uint8_t color);
void SetColor(uint8_t color);

// style 0 solid, 1 dotted, 2 centre, 3 dashed, 4 the user pattern. Pixel k of
// a line (k = 0 at its first end point) is lit when bit k mod 16 of the
// pattern is set, bit 0 first: the pattern 16 lights pixels 4, 20, 36, ...
void SetLineStyle(uint16_t style, uint16_t pattern, uint16_t thickness);
void Line(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void MoveTo(int16_t x, int16_t y);
void LineTo(int16_t x, int16_t y);
void Rectangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2);

// Patterns 0..11; pixel (x, y) takes row y mod 8 and bit 7 - x mod 8.
void SetFillStyle(uint16_t pattern, uint16_t color);
void Bar(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void Bar3D(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t depth, bool top);

void SetTextStyle(uint16_t font, uint16_t direction, uint16_t size);
void OutTextXY(int16_t x, int16_t y, const CountedString& text);
int16_t TextWidth(const CountedString& text);

// Sets colour register reg (0..63) to the low six bits of each component.
void SetRGBPalette(int16_t reg, int16_t red, int16_t green, int16_t blue);

// The colour number at (x, y), 0 outside the screen.
uint8_t GetPixel(int16_t x, int16_t y);

// --- For the backends ------------------------------------------------------

// The picture: 640 x 480 colour numbers, row by row.
const uint8_t* ScreenPixels();
// Colours 0..15 as 0xRRGGBB, from the colour registers as they are now.
void ScreenPalette(uint32_t rgb[16]);
// Grows at every change of the picture or the palette.
uint64_t ScreenVersion();
// The rows drawn on since the last call (all of them before the first);
// first > last when none was.
void TakeDrawnRows(int& first, int& last);
// The device as at start-up: a black picture, the drawing state and the
// registers as InitGraph leaves them (ResetServices).
void ResetGraphics();
