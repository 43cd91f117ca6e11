// The PC character set and Unicode.
#pragma once

#include <cstdint>

// Characters of the PC character set as Unicode, and back (0 when absent).
uint32_t Cp437ToUnicode(uint8_t ch);
uint8_t UnicodeToCp437(uint32_t code);
