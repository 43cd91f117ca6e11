// How the window shows the 640 x 480 picture: the size the window opens at,
// where the 4:3 picture lies in a window of any size, and the scaling into
// it. Pixels are 0xRRGGBB in 32 bits. Shared by the backends that draw into a
// page or window, so it stays in platform/ beside the services.
//
// Sharp scaling fills the largest 4:3 area: each picture pixel is a block of
// whole pixels, and that is scaled smoothly to the final size by area, each
// window pixel taking the blocks it covers by their share of it. An edge
// blends over at most one window pixel, and every picture row and column
// keeps its share: none is doubled where its neighbour is not. Whole-number
// scaling uses the largest whole factor that fits, with wider black bars.
#pragma once

#include <cstdint>
#include <vector>

// The whole multiple of 640 x 480 the window opens at: the largest one that,
// with the window's frame, fits in the desktop's usable area; at least 1.
int InitialWindowScale(int usableW, int usableH, int frameW, int frameH);

// One window pixel along one axis: it blends picture pixels a and b, b with
// weight w / 256.
struct ScaleTap {
    uint16_t a, b;
    uint16_t w;
};

struct PictureLayout {
    int windowW = 0, windowH = 0;
    int x = 0, y = 0, w = 0, h = 0;  // the picture's place; black elsewhere
    std::vector<ScaleTap> columns;   // one a window column of the picture
    std::vector<ScaleTap> rows;      // one a window row of the picture
};

PictureLayout LayOutPicture(int windowW, int windowH, bool wholeNumbersOnly);

// A rectangle of pixels, both corners included; empty when x0 > x1 or
// y0 > y1.
struct PixelRect {
    int x0, y0, x1, y1;
};

// The first and last columns where a row of the picture (ScreenWidth colour
// numbers) differs from the copy was last shown; false if it does not differ.
bool ChangedColumns(const uint8_t* now, const uint8_t* was, int& first, int& last);

// Writes the window pixels that depend on the picture pixels in `changed`
// into window (pitch in pixels), and the black bars too when bars is set.
// Returns the window pixels written, or an empty rectangle when none.
PixelRect ScalePicture(const PictureLayout& layout, const uint32_t* picture, PixelRect changed,
                       bool bars, uint32_t* window, int pitch);

// The marks the presenter draws over its RGB copy of the picture, never into
// the program's picture.
// A pause: half brightness, and in a black box in the middle "Paused" and
// "press a key or click".
void MarkPaused(uint32_t* picture);

// A keypad digit pressed with Num Lock off: "Num Lock is off" in a black box
// at the top, for a while.
void MarkNumLockOff(uint32_t* picture);
constexpr PixelRect kNumLockNoteBox = {192, 4, 447, 35};

// A replay in the window: "REPLAY" in white on red in the bottom right corner.
void MarkReplay(uint32_t* picture);
constexpr PixelRect kReplayMarkBox = {584, 464, 637, 477};
// The replay's overlay, with the mark, all inside kReplayBox (100 x 24): on
// black, the position and the length above, the state (paused, playing,
// ended) and the speed left of the mark, in the overlay's own small digits.
struct ReplayStatus;
void MarkReplayStatus(uint32_t* picture, const ReplayStatus& status);
constexpr PixelRect kReplayBox = {538, 454, 637, 477};
