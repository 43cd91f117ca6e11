// The PC speaker: a square wave at the given pitch until NoSound.
#pragma once

#include <cstdint>

void Sound(uint16_t hz);
void NoSound();
// The speaker as at start-up, off, without a word to the backend (ResetServices).
void ResetSpeaker();
