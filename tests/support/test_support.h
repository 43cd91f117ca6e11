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
// The names of everything in dir, sorted.
std::vector<std::string> Listing(const std::string& dir);

// One high-score record as the file holds it, made byte by byte: the name's
// length and characters, the points little-endian at byte 21, the date's
// length and characters from byte 23 (names up to 20, dates up to 8).
std::string ScoreRecordBytes(const std::string& name, int16_t points, const std::string& date);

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

// The fill patterns as the graphics device must draw them, eight rows of eight
// pixels, top row first: '#' in the fill colour, '.' in the background colour.
// A pattern repeats from the screen's top-left corner.
// clang-format off
inline const char* const kFillPatternRows[12][8] = {
    {"........",  // 0
     "........",
     "........",
     "........",
     "........",
     "........",
     "........",
     "........"},
    {"########",  // 1
     "########",
     "########",
     "########",
     "########",
     "########",
     "########",
     "########"},
    {"########",  // 2
     "########",
     "........",
     "........",
     "########",
     "########",
     "........",
     "........"},
    {".......#",  // 3
     "......#.",
     ".....#..",
     "....#...",
     "...#....",
     "..#.....",
     ".#......",
     "#......."},
    {"###.....",  // 4
     "##.....#",
     "#.....##",
     ".....###",
     "....###.",
     "...###..",
     "..###...",
     ".###...."},
    {"####....",  // 5
     ".####...",
     "..####..",
     "...####.",
     "....####",
     "#....###",
     "##....##",
     "###....#"},
    {"#.#..#.#",  // 6
     "##.#..#.",
     ".##.#..#",
     "#.##.#..",
     ".#.##.#.",
     "..#.##.#",
     "#..#.##.",
     ".#..#.##"},
    {"########",  // 7
     "#...#...",
     "#...#...",
     "#...#...",
     "########",
     "#...#...",
     "#...#...",
     "#...#..."},
    {"#......#",  // 8
     ".#....#.",
     "..#..#..",
     "...##...",
     "...##...",
     "..#..#..",
     ".#....#.",
     "#......#"},
    {"##..##..",  // 9
     "..##..##",
     "##..##..",
     "..##..##",
     "##..##..",
     "..##..##",
     "##..##..",
     "..##..##"},
    {"#.......",  // 10
     "........",
     "....#...",
     "........",
     "#.......",
     "........",
     "....#...",
     "........"},
    {"#...#...",  // 11
     "........",
     "..#...#.",
     "........",
     "#...#...",
     "........",
     "..#...#.",
     "........"},
};
// clang-format on

// Whether fill pattern p lights screen pixel (x, y).
inline bool FillPatternLights(int p, int x, int y) {
    return kFillPatternRows[p][y & 7][x & 7] == '#';
}

// The standard EGA colours 0..15 as 0xRRGGBB.
uint32_t EgaRgb(int c);

// Runs a command through the shell in dir; returns its exit code and puts its
// standard output in out.
int RunIn(const std::string& dir, const std::string& command, std::string* out = nullptr);
// What a command did: its exit code, standard output and standard error.
struct CommandOutcome {
    int code;
    std::string out;
    std::string err;
};
// Runs a command through the shell in dir, with its standard error kept in a
// folder of its own outside dir, so that dir holds only what the command made.
CommandOutcome RunCapturing(const std::string& dir, const std::string& command);
// Quotes a word for the shell.
std::string Quote(const std::string& s);
