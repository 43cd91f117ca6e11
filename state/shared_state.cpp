/*
 * Holds the shared state as plain globals and zeroes each by assignment.
 */
#include "state/shared_state.h"

int32_t Score = 0;
int16_t Lines = 0;
int8_t Level = 0;
int16_t BlockStyle = 0;
uint8_t SoundOn = 0;
int32_t SpeedFactor = 0;
uint8_t LastKey = 0;

// A global added above needs a line here, or it survives a restart.
void ResetSharedState() {
    Score = 0;
    Lines = 0;
    Level = 0;
    BlockStyle = 0;
    SoundOn = 0;
    SpeedFactor = 0;
    LastKey = 0;
}
