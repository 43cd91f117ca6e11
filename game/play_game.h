// One whole game on its own screen.
#pragma once

#include <cstdint>

// Plays a game with the sound switch SoundFlag; afterwards SoundOn holds the
// game's last sound switch and Score, Lines and Level what the game left.
void PlayGame(uint8_t SoundFlag);
