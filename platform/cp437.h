// The PC character set and Unicode.
#pragma once

#include <cstdint>

// Characters of the PC character set as Unicode, and back (0 when absent).
uint32_t Cp437ToUnicode(uint8_t ch);
uint8_t UnicodeToCp437(uint32_t code);
// A character of the PC character set as UTF-8 into out (1 to 3 bytes; the
// characters below 128 as themselves); returns how many bytes.
int Cp437ToUtf8(uint8_t ch, char out[3]);
