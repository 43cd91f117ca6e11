// Helpers shared by the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/counted_string.h"

// Opens the graphics mode on the headless platform: a black screen, the
// default palette and drawing state.
void OpenTestScreen();

// The colour numbers of a rectangle (inclusive), row by row, as a block of
// hex digits a row ("0", "f", ...), for readable expectations.
std::vector<std::string> ScreenRows(int x1, int y1, int x2, int y2);

// Counts the pixels of colour c in a rectangle (inclusive).
int CountColor(int x1, int y1, int x2, int y2, uint8_t c);

CountedString Text(const char* s);

// A new empty directory under the system's temporary directory. It is removed,
// with all it holds, when the test that made it ends.
std::string MakeTempDir();
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

// An RGB image read from a PNG file; empty when it cannot be read.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    uint32_t At(int x, int y) const {
        const uint8_t* p = &rgb[3 * (static_cast<size_t>(y) * width + x)];
        return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    }
};
Image ReadPng(const std::string& path);

// The fill patterns as the graphics device must draw them, one byte a row,
// bit 7 leftmost.
inline const uint8_t kFillPatterns[12][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00},
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},
    {0xE0, 0xC1, 0x83, 0x07, 0x0E, 0x1C, 0x38, 0x70},
    {0xF0, 0x78, 0x3C, 0x1E, 0x0F, 0x87, 0xC3, 0xE1},
    {0xA5, 0xD2, 0x69, 0xB4, 0x5A, 0x2D, 0x96, 0x4B},
    {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88},
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},
    {0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33},
    {0x80, 0x00, 0x08, 0x00, 0x80, 0x00, 0x08, 0x00},
    {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00},
};

// The standard EGA colours 0..15 as 0xRRGGBB.
uint32_t EgaRgb(int c);

// Runs a command through the shell in dir; returns its exit code and puts its
// standard output in out.
int RunIn(const std::string& dir, const std::string& command, std::string* out = nullptr);
// Quotes a word for the shell.
std::string Quote(const std::string& s);
