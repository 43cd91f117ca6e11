// The 8 x 8 font of all 256 characters: row r of character c is
// FontRows[c][r], bit 7 the leftmost pixel.
#pragma once

#include <array>
#include <cstdint>

extern const std::array<std::array<uint8_t, 8>, 256> FontRows;
