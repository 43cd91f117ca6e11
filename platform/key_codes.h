// The PC's key codes, named once for the whole program: the characters the
// control keys give, and the scan codes that a key without a character gives
// after its character 0.
#pragma once

#include <cstdint>

// Characters.
constexpr uint8_t KeyBackspace = 8;
constexpr uint8_t KeyTab = 9;
constexpr uint8_t KeyEnter = 13;
constexpr uint8_t KeyEscape = 27;
// Ctrl + letter gives KeyCtrlA for A up to 26 for Z.
constexpr uint8_t KeyCtrlA = 1;

// Scan codes.
constexpr uint8_t ScanEscape = 1;
constexpr uint8_t ScanBackspace = 14;
constexpr uint8_t ScanTab = 15;
constexpr uint8_t ScanEnter = 28;
constexpr uint8_t ScanF1 = 59;
constexpr uint8_t ScanF2 = 60;
constexpr uint8_t ScanF3 = 61;
constexpr uint8_t ScanF4 = 62;
constexpr uint8_t ScanF5 = 63;
constexpr uint8_t ScanF6 = 64;
constexpr uint8_t ScanF7 = 65;
constexpr uint8_t ScanF8 = 66;
constexpr uint8_t ScanF9 = 67;
constexpr uint8_t ScanF10 = 68;
constexpr uint8_t ScanHome = 71;
constexpr uint8_t ScanUp = 72;
constexpr uint8_t ScanPgUp = 73;
constexpr uint8_t ScanLeft = 75;
constexpr uint8_t ScanRight = 77;
constexpr uint8_t ScanEnd = 79;
constexpr uint8_t ScanDown = 80;
constexpr uint8_t ScanPgDn = 81;
constexpr uint8_t ScanIns = 82;
constexpr uint8_t ScanDel = 83;
constexpr uint8_t ScanF11 = 133;
constexpr uint8_t ScanF12 = 134;

// The scan codes of the letter keys A..Z, by their place on the keyboard
// (Alt + letter gives character 0 and this code).
inline constexpr uint8_t LetterScanCodes[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                                49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
