// The speaker as a track of samples at 48 kHz, the rate Opus takes: each
// change of the speaker starts at the first sample at or after its virtual
// time, so that tones of a few milliseconds keep their lengths exactly.
#pragma once

#include <cstdint>

#include "platform/square_wave.h"

constexpr int32_t kTrackRate = 48000;

struct SoundTrack {
    SquareWave wave{kTrackRate, 2500};  // the window's volume
    int64_t sample = 0;                 // the samples rendered so far
};

// The first sample at or after virtual time us.
int64_t TrackSampleAt(int64_t us);

// Renders the samples from track.sample up to (not including) until into
// out, which holds until - track.sample of them (nothing when until is not
// past track.sample).
void RenderTrack(SoundTrack& track, int64_t until, int16_t* out);
