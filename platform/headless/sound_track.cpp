#include "platform/headless/sound_track.h"

int64_t TrackSampleAt(int64_t us) {
    // 48000 / 1000000 = 6 / 125; rounded up, so that a sample never sounds
    // a change before its time.
    return (us * 6 + 124) / 125;
}

void RenderTrack(SoundTrack& track, int64_t until, int16_t* out) {
    while (track.sample < until) {
        const int64_t n = until - track.sample < INT32_MAX ? until - track.sample : INT32_MAX;
        RenderSquareWave(track.wave, out, static_cast<int32_t>(n));
        out += n;
        track.sample += n;
    }
}
