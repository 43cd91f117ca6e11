// The window's audio device: the speaker's square wave at 44,100 Hz, its
// changes placed on the stream's sample clock by the pacing machine. The
// device opens with the first tone after silence and closes when the
// speaker has been off a while; in a wait only a key ends, the audio
// subsystem goes too, so that no thread of SDL's (ALSA's hot-plug watch)
// wakes an idle window.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/pacing.h"
#include "platform/pacing_host.h"
#include "platform/square_wave.h"
#include "platform/window/window_parts.h"

namespace {

constexpr int kAudioRate = 44100;
constexpr int kAudioBuffer = 256;  // samples a callback: 5.8 ms
// A change sounds this many samples (26 ms) after the wall time of its
// virtual time. While the speaker sounds the machine neither sleeps nor
// shows a picture, so the program sets the tones of one sound in one go and
// none comes late for its samples even on a busy machine.
constexpr int64_t kAudioLatency = 1147;

struct ToneChange {
    int64_t sample;
    uint16_t hz;
};
SDL_AudioDeviceID gAudio = 0;
bool gNoAudio = false;               // the device could not be opened: the run goes on silent
std::vector<ToneChange> gChanges;    // guarded by the audio lock
int64_t gPlayed = 0;                 // samples produced so far
SquareWave gWave{kAudioRate, 2500};  // a moderate volume

void AudioCallback(void*, Uint8* stream, int len) {
    std::FILE* timing = TimingLog();
    if (timing && gPlayed == 0)
        std::fprintf(timing, "callback %lld\n", static_cast<long long>(HostWallUs()));
    int16_t* out = reinterpret_cast<int16_t*>(stream);
    const int n = len / 2;
    size_t next = 0;
    int done = 0;
    while (done < n) {
        while (next < gChanges.size() && gChanges[next].sample <= gPlayed) {
            if (timing && gWave.hz == 0 && gChanges[next].hz)
                std::fprintf(timing, "tone %lld\n", static_cast<long long>(HostWallUs()));
            gWave.hz = gChanges[next].hz;
            ++next;
        }
        // Up to the next change, or the buffer's end.
        int64_t run = n - done;
        if (next < gChanges.size()) run = std::min(run, gChanges[next].sample - gPlayed);
        RenderSquareWave(gWave, out + done, static_cast<int32_t>(run));
        done += static_cast<int>(run);
        gPlayed += run;
    }
    gChanges.erase(gChanges.begin(), gChanges.begin() + static_cast<long>(next));
}

// The audio subsystem goes with the device: its threads wake for nothing.
void QuitAudio() {
    CloseAudio();
    if (SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Without a device the game goes on silent, and the device is not tried
// again: the reason is said once.
void NoAudio() {
    gNoAudio = true;
    std::fprintf(stderr, "fourfall: no sound: %s; the game goes on silent\n", SDL_GetError());
    QuitAudio();
}

void OpenAudio() {
    if (gAudio || gNoAudio) return;
    const int64_t start = HostWallUs();
    if (!SDL_WasInit(SDL_INIT_AUDIO) &&
        Muted([] { return SDL_InitSubSystem(SDL_INIT_AUDIO); }) != 0) {
        NoAudio();
        return;
    }
    gChanges.clear();
    gPlayed = 0;
    gWave.hz = 0;
    ForgetToneAnchor();
    SetToneClock({kAudioRate, kAudioLatency, kAudioBuffer});
    SDL_AudioSpec want{}, have{};
    want.freq = kAudioRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kAudioBuffer;
    want.callback = AudioCallback;
    gAudio = Muted([&] { return SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0); });
    if (gAudio) {
        SDL_PauseAudioDevice(gAudio, 0);
    } else {
        NoAudio();
    }
    if (std::FILE* timing = TimingLog()) {
        std::fprintf(timing, "open %lld %lld\n", static_cast<long long>(start),
                     static_cast<long long>(HostWallUs()));
    }
}

}  // namespace

void CloseAudio() {
    if (gAudio) SDL_CloseAudioDevice(gAudio);
    gAudio = 0;
}

bool HostTone(int64_t us, uint16_t hz) {
    if (!gWindow) return false;
    if (hz) OpenAudio();  // the device opens with the first tone after silence
    if (!gAudio) return false;
    SDL_LockAudioDevice(gAudio);
    const bool quiet = gWave.hz == 0 && gChanges.empty();
    gChanges.push_back({PlaceTone(us, hz, gPlayed, quiet), hz});
    SDL_UnlockAudioDevice(gAudio);
    return true;
}

void HostPullTones(int64_t shiftTicks) {
    if (!gAudio) return;
    SDL_LockAudioDevice(gAudio);
    const int64_t soonest = gPlayed + 2 * kAudioBuffer;
    for (ToneChange& c : gChanges) c.sample = std::max(c.sample - shiftTicks, soonest);
    SDL_UnlockAudioDevice(gAudio);
}

void HostPauseSound(bool on) {
    if (on) QuitAudio();
}

bool HostQuietAudio(bool longWait) {
    if (gAudio) {
        SDL_LockAudioDevice(gAudio);
        const bool drained = gChanges.empty() && gWave.hz == 0;
        SDL_UnlockAudioDevice(gAudio);
        if (!drained) return false;
    }
    if (longWait) {
        QuitAudio();
    } else {
        CloseAudio();
    }
    return true;
}
