/*
 * Remembers the last pitch set, so that the backend is told only when it changes.
 */
#include "speaker.h"

#include "backend.h"
#include "clock.h"
#include "keyboard.h"

namespace {
uint16_t gSpeakerHz = 0;
}

void Sound(uint16_t hz) {
    if (hz == gSpeakerHz) return;
    BreakIdlePolls();
    gSpeakerHz = hz;
    BackendSound(VirtualUs(), hz);
}

void NoSound() { Sound(0); }

void ResetSpeaker() { gSpeakerHz = 0; }
