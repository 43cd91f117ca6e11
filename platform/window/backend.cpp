// The window backend (SDL2). The virtual clock is held to the wall clock.
// Where the program idles (game passes that change nothing until the next
// gravity step, loops that only poll), the backend shows the picture when its
// time comes and sleeps until the idle time is over or input comes; input
// that comes then is dated at the end of the last idle pass before it and
// enters the queue when the program reaches that time. Elsewhere the program
// wakes the backend once a frame, and the backend sleeps when it runs ahead
// of the wall clock (a Delay) or a picture waits for its time.
#include "platform/backend.h"

#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/graphics.h"
#include "platform/idle_run.h"
#include "platform/keyboard.h"
#include "platform/presenter.h"
#include "platform/recording.h"
#include "platform/window/gamepad_window.h"
#include "platform/window/key_map.h"
#include "platform/window/window.h"
#include "platform/window/window_settings.h"

namespace {

// Outside idle passes the program wakes the backend once a frame of virtual
// time; falling behind by more than kMaxLagUs, the lag is forgotten instead
// of caught up.
constexpr int64_t kFrameUs = 16667;
constexpr int64_t kMaxLagUs = 100000;

constexpr int kAudioRate = 44100;
constexpr int16_t kAudioLevel = 2500;  // a moderate volume
constexpr int kAudioBuffer = 256;      // samples a callback: 5.8 ms
// A change sounds this many samples (26 ms) after the wall time of its
// virtual time. While the speaker sounds the backend neither sleeps nor
// shows a picture, so the program sets the tones of one sound in one go and
// none comes late for its samples even on a busy machine; the picture that
// goes with the sound is shown when it has ended, 15 ms after a landing
// sound's start, so the tone starts within a frame of it.
constexpr int64_t kAudioLatency = 1147;
// The device closes after this much silence: its thread wakes for nothing.
constexpr int64_t kAudioIdleUs = 1000000;

SDL_Window* gWindow = nullptr;
bool gPacing = false;
int64_t gOffsetUs = 0;  // virtual time = wall time + offset
uint64_t gShownVersion = ~0ull;
bool gKeyTaken = false;         // a key entered the queue since the last picture
std::FILE* gTiming = nullptr;   // FOURFALL_TIMING_LOG: wall times for the benchmarks
bool gDropText = false;         // the text of a key already taken as Alt or Ctrl + letter
bool gPaused = false;           // by the Pause key or the loss of focus, until a key or a click
int64_t gPausedAtUs = 0;        // wall time at which the pause began
uint16_t gSpeakerHz = 0;        // the speaker as the program left it
bool gStartFullscreen = false;  // the settings file, or --fullscreen
bool gArrowKeys = false;        // --arrow-keys
// "Num Lock is off" shows until this wall time; 0: it does not show.
int64_t gNumLockNoteUntilUs = 0;
constexpr int64_t kNumLockNoteUs = 2000000;

// While the program idles (BackendIdle) input is held back: it enters the
// queue, or closes the window, when the program reaches gHeldUs, the end of
// the last idle pass before it came, so that it is dated no later than its
// event and a replay meets it at the same call.
struct HeldKey {
    uint8_t ch;
    uint8_t scan;
};
bool gIdling = false;
IdleRun gIdle;
std::vector<HeldKey> gHeldKeys;
bool gHeldClose = false;
int64_t gHeldUs = INT64_MAX;

struct ToneChange {
    int64_t sample;
    uint16_t hz;
};
SDL_AudioDeviceID gAudio = 0;
bool gNoAudio = false;             // the device could not be opened: the run goes on silent
std::vector<ToneChange> gChanges;  // guarded by the audio lock
int64_t gPlayed = 0;               // samples produced so far
uint16_t gHz = 0;
uint32_t gPhase = 0;
int64_t gAnchorSample = 0;
int64_t gAnchorUs = 0;
bool gAnchored = false;
int64_t gSilentSinceUs = 0;  // wall time the speaker went off

// The ending signals are blocked in every thread and taken by one of their
// own, which sends the close once SDL's event queue exists.
std::mutex gSignalLock;
bool gEventsOpen = false;    // guarded by gSignalLock
bool gClosePending = false;  // a signal came before the queue existed

void SendClose() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);  // wakes the main thread's wait for events
}

// Libraries SDL uses print on standard error themselves (the Wayland
// client's "XDG_RUNTIME_DIR is invalid or not set", ALSA's eight lines for a
// missing sound card), which SDL's own log does not reach. The calls that
// load or open them run with standard error sent to /dev/null, and the
// program's own lines are written after them. -1: it could not be muted.
int MuteStandardError() {
    std::fflush(stderr);
    const int saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (saved < 0) return -1;
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0 || dup2(null, STDERR_FILENO) < 0) {
        if (null >= 0) close(null);
        close(saved);
        return -1;
    }
    close(null);
    return saved;
}

void RestoreStandardError(int saved) {
    if (saved < 0) return;
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
}

template <typename Call>
auto Muted(Call call) {
    const int saved = MuteStandardError();
    const auto result = call();
    RestoreStandardError(saved);
    return result;
}

// SDL's own messages: the program says what matters in its own words.
void DropLogMessage(void*, int, SDL_LogPriority, const char*) {}

int64_t WallUs() {
    using namespace std::chrono;
    static const steady_clock::time_point start = steady_clock::now();
    return duration_cast<microseconds>(steady_clock::now() - start).count();
}

// The virtual time at the wall clock's now.
int64_t WallVirtualUs() { return WallUs() + gOffsetUs; }

void AudioCallback(void*, Uint8* stream, int len) {
    if (gTiming && gPlayed == 0) {
        std::fprintf(gTiming, "callback %lld\n", static_cast<long long>(WallUs()));
    }
    int16_t* out = reinterpret_cast<int16_t*>(stream);
    const int n = len / 2;
    size_t next = 0;
    for (int i = 0; i < n; ++i, ++gPlayed) {
        while (next < gChanges.size() && gChanges[next].sample <= gPlayed) {
            if (gTiming && gHz == 0 && gChanges[next].hz) {
                std::fprintf(gTiming, "tone %lld\n", static_cast<long long>(WallUs()));
            }
            gHz = gChanges[next].hz;
            ++next;
        }
        if (gHz == 0) {
            out[i] = 0;
            continue;
        }
        gPhase += static_cast<uint32_t>((static_cast<uint64_t>(gHz) << 32) / kAudioRate);
        out[i] = (gPhase & 0x80000000u) ? kAudioLevel : static_cast<int16_t>(-kAudioLevel);
    }
    gChanges.erase(gChanges.begin(), gChanges.begin() + static_cast<long>(next));
}

// Without a device the game goes on silent, and the device is not tried
// again: the reason is said once.
void NoAudio() {
    gNoAudio = true;
    std::fprintf(stderr, "fourfall: no sound: %s; the game goes on silent\n", SDL_GetError());
}

void OpenAudio() {
    if (gAudio || gNoAudio) return;
    if (!SDL_WasInit(SDL_INIT_AUDIO) &&
        Muted([] { return SDL_InitSubSystem(SDL_INIT_AUDIO); }) != 0) {
        NoAudio();
        return;
    }
    gChanges.clear();
    gPlayed = 0;
    gHz = 0;
    gAnchored = false;
    SDL_AudioSpec want{}, have{};
    want.freq = kAudioRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kAudioBuffer;
    want.callback = AudioCallback;
    const int64_t start = WallUs();
    gAudio = Muted([&] { return SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0); });
    if (gAudio) {
        SDL_PauseAudioDevice(gAudio, 0);
    } else {
        NoAudio();
    }
    if (gTiming) {
        std::fprintf(gTiming, "open %lld %lld\n", static_cast<long long>(start),
                     static_cast<long long>(WallUs()));
    }
}

// A closed device has no thread that wakes to feed silence.
void CloseAudio() {
    if (gAudio) SDL_CloseAudioDevice(gAudio);
    gAudio = 0;
}

// Closes the device once the speaker has been off for a while and all its
// changes have sounded.
void CloseAudioInSilence(bool now) {
    if (!gAudio || gSpeakerHz) return;
    if (!now && WallUs() - gSilentSinceUs < kAudioIdleUs) return;
    SDL_LockAudioDevice(gAudio);
    const bool drained = gChanges.empty() && gHz == 0;
    SDL_UnlockAudioDevice(gAudio);
    if (drained) CloseAudio();
}

// What the window shows, kept to scale only what changed.
struct Shown {
    PictureLayout layout;
    SDL_Surface* surface = nullptr;  // the window surface the layout is for
    SDL_Surface* stage = nullptr;    // 0xRRGGBB, when the window's format is another
    std::vector<uint8_t> pixels;     // the program's picture as last shown
    std::vector<uint32_t> rgb;       // and in RGB, with the window's marks
    uint32_t palette[16] = {};
    bool paused = false;
    bool numLockNote = false;
    bool wholeNumbers = false;
    bool valid = false;  // false: redraw all, bars too
};
Shown gShown;
bool gWholeNumbers = false;  // whole-number scaling only (--integer-scale, Scroll Lock)
bool gExposed = false;       // the window needs its picture again, unchanged

// The picture goes straight to the window's surface: a renderer would bring
// in OpenGL, which on a machine without a graphics card costs far more CPU
// than copying these few pixels. Only the rows that changed are scaled and
// sent.
// The first and last columns where a row of the picture differs from the
// copy shown; false if it does not differ. Eight pixels at a time.
bool ChangedSpan(const uint8_t* now, const uint8_t* was, int& first, int& last) {
    static_assert(ScreenWidth % 8 == 0);
    auto word = [](const uint8_t* p, int x) {
        uint64_t w;
        std::memcpy(&w, p + x, sizeof w);
        return w;
    };
    int a = 0, b = ScreenWidth - 8;
    while (a < ScreenWidth && word(now, a) == word(was, a)) a += 8;
    if (a == ScreenWidth) return false;
    while (word(now, b) == word(was, b)) b -= 8;
    b += 7;
    while (now[a] == was[a]) ++a;
    while (now[b] == was[b]) --b;
    first = a;
    last = b;
    return true;
}

void Present() {
    SDL_Surface* window = SDL_GetWindowSurface(gWindow);
    if (!window) return;
    Shown& s = gShown;
    if (window != s.surface || window->w != s.layout.windowW || window->h != s.layout.windowH ||
        s.wholeNumbers != gWholeNumbers) {
        s.surface = window;
        s.wholeNumbers = gWholeNumbers;
        s.layout = LayOutPicture(window->w, window->h, gWholeNumbers);
        if (s.stage) SDL_FreeSurface(s.stage);
        s.stage = nullptr;
        if (window->format->format != SDL_PIXELFORMAT_XRGB8888) {
            s.stage = SDL_CreateRGBSurfaceWithFormat(0, window->w, window->h, 32,
                                                     SDL_PIXELFORMAT_XRGB8888);
        }
        s.valid = false;
    }
    uint32_t palette[16];
    ScreenPalette(palette);
    const bool numLockNote = gNumLockNoteUntilUs != 0;
    if (std::memcmp(palette, s.palette, sizeof palette) != 0 || s.paused != gPaused ||
        s.numLockNote != numLockNote) {
        s.valid = false;
    }
    const uint8_t* src = ScreenPixels();
    const size_t n = static_cast<size_t>(ScreenWidth) * ScreenHeight;
    int y0 = 0, y1 = ScreenHeight - 1;
    int drawnFirst, drawnLast;
    TakeDrawnRows(drawnFirst, drawnLast);
    if (s.valid) {
        // The band of rows that changed, among those drawn on.
        y0 = drawnFirst;
        y1 = drawnLast;
        while (y0 <= y1 &&
               std::memcmp(src + y0 * ScreenWidth, &s.pixels[static_cast<size_t>(y0) * ScreenWidth],
                           ScreenWidth) == 0)
            ++y0;
        while (y1 >= y0 &&
               std::memcmp(src + y1 * ScreenWidth, &s.pixels[static_cast<size_t>(y1) * ScreenWidth],
                           ScreenWidth) == 0)
            --y1;
    }
    // The columns that changed within the band; each row's own changed span is
    // copied and turned into colours, and the rest of the copies stands.
    int x0 = 0, x1 = ScreenWidth - 1;
    s.pixels.resize(n);
    s.rgb.resize(n);
    if (!s.valid) {
        std::memcpy(s.pixels.data(), src, n);
        for (size_t i = 0; i < n; ++i) s.rgb[i] = palette[src[i] & 15];
    } else if (y0 <= y1) {
        x0 = ScreenWidth;
        x1 = -1;
        for (int y = y0; y <= y1; ++y) {
            const size_t row = static_cast<size_t>(y) * ScreenWidth;
            int a, b;
            if (!ChangedSpan(src + row, &s.pixels[row], a, b)) continue;
            std::memcpy(&s.pixels[row + a], src + row + a, static_cast<size_t>(b - a + 1));
            for (size_t i = row + a; i <= row + b; ++i) s.rgb[i] = palette[src[i] & 15];
            x0 = std::min(x0, a);
            x1 = std::max(x1, b);
        }
    }
    PixelRect written{0, 0, -1, -1};
    SDL_Surface* target = s.stage ? s.stage : window;
    if (y0 <= y1 && x0 <= x1) {
        // The marks cover what they cover again after each change.
        if (Replaying()) MarkReplay(s.rgb.data());
        if (gPaused) MarkPaused(s.rgb.data());
        if (numLockNote) MarkNumLockOff(s.rgb.data());
        std::memcpy(s.palette, palette, sizeof palette);
        s.paused = gPaused;
        s.numLockNote = numLockNote;
        if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
        written = ScalePicture(s.layout, s.rgb.data(), {x0, y0, x1, y1}, !s.valid,
                               static_cast<uint32_t*>(target->pixels), target->pitch / 4);
        if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
        s.valid = true;
    }
    if (gExposed) {
        written = {0, 0, window->w - 1, window->h - 1};
        gExposed = false;
    }
    if (written.x0 > written.x1 || written.y0 > written.y1) return;
    SDL_Rect rect{written.x0, written.y0, written.x1 - written.x0 + 1, written.y1 - written.y0 + 1};
    if (s.stage) SDL_BlitSurface(s.stage, &rect, window, &rect);
    SDL_UpdateWindowSurfaceRects(gWindow, &rect, 1);
}

// Shows the picture if it changed since it was last shown.
// A picture shown ahead of its time (a key's) takes the tones not yet
// sounding with it, as far as a change made now could go.
void PullTonesForward(int64_t earlyUs) {
    if (!gAudio || earlyUs <= 0) return;
    const int64_t shift = earlyUs * kAudioRate / 1000000;
    SDL_LockAudioDevice(gAudio);
    const int64_t soonest = gPlayed + 2 * kAudioBuffer;
    for (ToneChange& c : gChanges) c.sample = std::max(c.sample - shift, soonest);
    gAnchorSample -= shift;
    SDL_UnlockAudioDevice(gAudio);
}

// The note goes when its time is over: the picture is shown again without it.
void ExpireNumLockNote() {
    if (gNumLockNoteUntilUs == 0 || WallUs() < gNumLockNoteUntilUs) return;
    gNumLockNoteUntilUs = 0;
    gShownVersion = ~0ull;
}

// An event wait of ms (-1: no limit) cut short for the note's end.
int UntilNoteEnds(int ms) {
    if (gNumLockNoteUntilUs == 0) return ms;
    const int noteMs = static_cast<int>(
        std::clamp<int64_t>((gNumLockNoteUntilUs - WallUs() + 999) / 1000, 0, 1000000));
    return ms < 0 ? noteMs : std::min(ms, noteMs);
}

void PresentIfChanged() {
    ExpireNumLockNote();
    if (!gWindow || (ScreenVersion() == gShownVersion && !gExposed)) return;
    gShownVersion = ScreenVersion();
    if (gPacing) PullTonesForward(VirtualUs() - WallVirtualUs());
    Present();
    gKeyTaken = false;
    if (gTiming) {
        std::fprintf(gTiming, "present %lld %lld\n", static_cast<long long>(WallUs()),
                     static_cast<long long>(VirtualUs()));
    }
}

void ToggleFullscreen() {
    const bool full = SDL_GetWindowFlags(gWindow) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(gWindow, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
    gShownVersion = ~0ull;
}

// The virtual time held input is dated at (a paused window's event at the
// pause's start).
int64_t HeldInputUs() {
    return HeldInputTime(gIdle, gPaused ? gPausedAtUs + gOffsetUs : WallVirtualUs());
}

bool HoldingInput() { return gIdling || gHeldUs != INT64_MAX; }

void HoldInput() {
    if (gHeldUs == INT64_MAX) gHeldUs = HeldInputUs();
}

void EnterKeystroke(uint8_t ch, uint8_t scan) {
    RecordKey(VirtualUs(), ch, scan);
    PushKeystroke(ch, scan);
    gKeyTaken = true;
}

// Every keystroke the window gives enters the queue through here, at the
// virtual time VirtualUs() of the moment or, while the program idles, held
// back until it reaches the held time; a recording takes it with the time it
// entered. A replay's keys come from its recording, so the player's own are
// left out then.
void EnqueueKeystroke(uint8_t ch, uint8_t scan) {
    if (Replaying()) return;
    if (gTiming) std::fprintf(gTiming, "key %lld\n", static_cast<long long>(WallUs()));
    if (HoldingInput()) {
        HoldInput();
        gHeldKeys.push_back({ch, scan});
        return;
    }
    EnterKeystroke(ch, scan);
}

// The close button, SIGTERM, SIGHUP or SIGINT: the run ends now, or at the
// held time.
void Close() {
    if (HoldingInput()) {
        HoldInput();
        gHeldClose = true;
        return;
    }
    RecordClose(VirtualUs());
    BackendHalt(0);
}

// The held input enters once the program has reached its time.
void DeliverHeldInput() {
    if (gHeldUs == INT64_MAX || VirtualUs() < gHeldUs || gIdling) return;
    gHeldUs = INT64_MAX;
    for (const HeldKey& k : gHeldKeys) EnterKeystroke(k.ch, k.scan);
    gHeldKeys.clear();
    if (gHeldClose) {
        RecordClose(VirtualUs());
        BackendHalt(0);
    }
}

// The Pause key or the loss of focus: the program stops where it is, in the
// backend, until a key press ends the pause (WaitWhilePaused).
void StartPause() {
    if (gPaused) return;
    gPaused = true;
    gPausedAtUs = WallUs();
    CloseAudio();
    gShownVersion = ~0ull;
}

// A pause ends with a key or a click, which goes no further.
void EndPause() {
    gPaused = false;
    gShownVersion = ~0ull;
}

void OnKeyDown(const SDL_KeyboardEvent& key) {
    uint8_t ch = 0, scan = 0;
    const KeyAction action = MapKeyDown(key.keysym, ch, scan, gArrowKeys);
    if (!gArrowKeys && IsKeypadDigitWithoutNumLock(key.keysym)) {
        gNumLockNoteUntilUs = WallUs() + kNumLockNoteUs;
        gShownVersion = ~0ull;
    }
    if (action == KeyAction::ToggleFullscreen) {
        if (!key.repeat) ToggleFullscreen();
        gDropText = false;
        return;
    }
    if (action == KeyAction::Pause) {
        if (!gPaused) {
            StartPause();
        } else if (!key.repeat) {
            EndPause();
        }
        gDropText = false;
        return;
    }
    if (action == KeyAction::ToggleStrictScale) {
        if (!key.repeat) gWholeNumbers = !gWholeNumbers;
        gShownVersion = ~0ull;
        gDropText = false;
        return;
    }
    if (gPaused) {
        // The key that ends a pause is swallowed, its text with it.
        if (key.repeat || IsModifierKey(key.keysym.scancode)) return;
        EndPause();
        gDropText = true;
        return;
    }
    switch (action) {
        case KeyAction::Push:
            EnqueueKeystroke(ch, scan);
            gDropText = false;
            break;
        case KeyAction::PushDropText:
            EnqueueKeystroke(ch, scan);
            gDropText = true;
            break;
        default:
            gDropText = false;
            break;
    }
}

void OnText(const char* text) {
    if (gDropText || gPaused) {
        gDropText = false;
        return;
    }
    uint8_t chars[SDL_TEXTINPUTEVENT_TEXT_SIZE];
    const size_t n = MapText(text, chars);
    for (size_t i = 0; i < n; ++i) EnqueueKeystroke(chars[i], 0);
}

// A gamepad's press types as a key does: it ends a pause and is swallowed
// then, and the name button types its characters as text.
void OnPadPress(const PadPress& press) {
    if (gPaused) {
        if (!press.repeat) gPaused = false;
        return;
    }
    if (press.key.kind == PadKey::Key) EnqueueKeystroke(press.key.ch, press.key.scan);
    if (press.key.kind == PadKey::Name) {
        // The name kept in the settings file, else the login name.
        const std::string& kept = SettingsName();
        for (char c : kept.empty() ? GamepadName() : NameForEntry(kept.c_str()))
            EnqueueKeystroke(static_cast<uint8_t>(c), 0);
    }
}

void OnWindowEvent(const SDL_WindowEvent& w) {
    switch (w.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
            StartPause();
            break;
        default:
            break;
    }
    gExposed = true;  // exposed or resized: show the picture again
    gShownVersion = ~0ull;
}

void Handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT:
            Close();
            break;
        case SDL_KEYDOWN:
            OnKeyDown(e.key);
            break;
        case SDL_TEXTINPUT:
            OnText(e.text.text);
            break;
        case SDL_WINDOWEVENT:
            OnWindowEvent(e.window);
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (gPaused) EndPause();
            break;
        default:
            if (PadPress press; HandleGamepadEvent(e, press) && press.key.kind != PadKey::None)
                OnPadPress(press);
            break;
    }
}

// While paused the process sleeps until an event; the virtual clock stands
// still: the wall time of the pause is taken out of the offset.
void WaitWhilePaused() {
    if (!gPaused) return;
    // A close while the program idles is held: the run ends at its time.
    while (gPaused && !gHeldClose) {
        PresentIfChanged();
        SDL_Event e;
        if (WaitForEvent(e, UntilNoteEnds(-1))) Handle(e);
    }
    gPaused = false;
    gOffsetUs -= WallUs() - gPausedAtUs;
    gShownVersion = ~0ull;
    if (gSpeakerHz) {
        OpenAudio();
        BackendSound(VirtualUs(), gSpeakerHz);
    }
}

void PumpEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) Handle(e);
    WaitWhilePaused();
}

// Waits up to ms (-1: no limit) for an event and handles all that came.
void WaitEvents(int ms) {
    SDL_Event e;
    if (WaitForEvent(e, ms)) {
        Handle(e);
        PumpEvents();
    }
}

// Sleeps until the wall clock reaches virtual time v and shows the picture.
// A key cuts the sleep short (or skips it, when one was taken since the last
// picture), so the program takes it and shows it at once; a Delay's longer
// sleep is kept.
void ShowOnTime(int64_t v) {
    if (gKeyTaken) PresentIfChanged();  // before a long sleep, too
    int64_t wallV = WallVirtualUs();
    while (v > wallV && ((KeyboardIdle() && !gKeyTaken) || v - wallV > 2 * kFrameUs)) {
        WaitEvents(static_cast<int>((v - wallV + 999) / 1000));
        wallV = WallVirtualUs();
    }
    PresentIfChanged();
}

// The next wake-up: a frame after from, or sooner when a replayed key or held
// input is due.
void ScheduleWake(int64_t from) {
    BackendWakeUs = std::min({from + kFrameUs, NextReplayUs(), gHeldUs});
}

// Falling behind the wall clock by more than kMaxLagUs, the program forgets
// the lag rather than race to catch up.
void ForgetLag() {
    const int64_t lag = WallVirtualUs() - VirtualUs();
    if (lag > kMaxLagUs) gOffsetUs -= lag;
}

// The wall time, as virtual time, at which the audio device closes in
// silence; INT64_MAX while it sounds or is closed.
int64_t AudioCloseVirtualUs() {
    if (!gAudio || gSpeakerHz) return INT64_MAX;
    // A stream that has not played out yet is looked at again in 10 ms.
    return std::max(gSilentSinceUs + kAudioIdleUs + gOffsetUs, WallVirtualUs() + 10000);
}

// Waits in ReadKey, with no timer but the next replayed key's time; the
// picture and the speaker stay as they are meanwhile. The clock takes the
// wall time waited before the events are handled, so a key enters the queue
// at the time it came.
void SleepUntilKey() {
    PresentIfChanged();
    CloseAudioInSilence(true);
    if (gHeldUs != INT64_MAX) AdvanceVirtualTo(gHeldUs);
    DeliverHeldInput();
    while (KeyboardIdle()) {
        const int64_t next = NextReplayUs();
        int limitMs = -1;
        if (next != INT64_MAX) {
            limitMs = static_cast<int>(
                std::clamp<int64_t>((next - WallVirtualUs() + 999) / 1000, 0, 1000000));
        }
        SDL_Event e;
        const bool got = WaitForEvent(e, UntilNoteEnds(limitMs));
        if (gPacing) AdvanceVirtualTo(std::min(WallVirtualUs(), next));
        if (got) {
            Handle(e);
            PumpEvents();
        }
        if (FeedReplay()) BackendHalt(0);
        PresentIfChanged();
    }
}

// Milliseconds until the wall clock reaches virtual time v, rounded up (the
// event wait counts whole milliseconds).
int MsUntil(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>((v - WallVirtualUs() + 999) / 1000, 0, 1000000));
}

// SDL's drivers that draw into memory only: "dummy", "evdev" (dummy with
// the console's input devices) and "offscreen".
bool InvisibleVideoDriver(const char* name) {
    for (const char* invisible : {"dummy", "evdev", "offscreen"}) {
        if (SDL_strcasecmp(name, invisible) == 0) return true;
    }
    return false;
}

// The icon of the desktop entry, drawn by tools/make_icons.cpp at build time.
void SetIcon() {
    static const uint32_t kIcon[] = {
#include "window_icon.inc"
    };
    constexpr int kSide = 64;
    static_assert(std::size(kIcon) == kSide * kSide);
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint32_t*>(kIcon), kSide, kSide, 32, kSide * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!icon) return;
    SDL_SetWindowIcon(gWindow, icon);
    SDL_FreeSurface(icon);
}

}  // namespace

bool BackendOpenDisplay(CountedString& why) {
    BackendWakeUs = INT64_MAX;  // no pacing on the text screen
    // The window's class (X11) and application id (Wayland) name the desktop
    // entry, so that docks and task bars group the window under it.
    setenv("SDL_VIDEO_X11_WMCLASS", FOURFALL_WM_CLASS, 0);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", FOURFALL_APP_ID, 0);
    SDL_LogSetOutputFunction(DropLogMessage, nullptr);
    if (Muted([] { return SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS); }) != 0) {
        why = MakeCounted(
            (std::string("no display could be opened (") + SDL_GetError() + ")").c_str());
        return false;
    }
    // Without a display SDL falls back to a driver that shows nobody
    // anything, and the game would wait for keys that cannot come.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || InvisibleVideoDriver(driver)) {
        why = MakeCounted((std::string("no display could be opened (the ") +
                           (driver ? driver : "unknown") + " video driver shows no window)")
                              .c_str());
        SDL_Quit();
        return false;
    }
    const std::lock_guard<std::mutex> hold(gSignalLock);
    gEventsOpen = true;
    if (gClosePending) SendClose();
    return true;
}

void CloseOnSignals() {
    sigset_t ending;
    sigemptyset(&ending);
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        // One ignored at the start stays ignored, as a shell expects.
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            sigaddset(&ending, sig);
    }
    if (sigisemptyset(&ending)) return;
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &ending, &before);
    try {
        std::thread([ending] {
            for (;;) {
                int sig = 0;
                if (sigwait(&ending, &sig) != 0) continue;
                const std::lock_guard<std::mutex> hold(gSignalLock);
                if (gEventsOpen) {
                    SendClose();
                } else {
                    gClosePending = true;
                }
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to take them: SDL's own handlers take SIGTERM and
        // SIGINT.
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        return;
    }
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
}

void BackendOpenWindow() {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");  // the system's own framebuffer, no GL
    if (WindowSettings settings; LoadWindowSettings(settings)) {
        gStartFullscreen = settings.fullscreen;
        gWholeNumbers = settings.integerScale;
        SetArrowKeys(settings.arrowKeys);
    }
    // Fullscreen from the start is asked for before the window is mapped, so
    // that the window manager maps it fullscreen; the size set below is the
    // one Alt+Enter goes back to.
    const Uint32 fullscreen = gStartFullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0;
    gWindow = Muted([fullscreen] {
        return SDL_CreateWindow(Replaying() ? "Fourfall - replay" : "Fourfall",
                                SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, ScreenWidth,
                                ScreenHeight,
                                SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN | fullscreen);
    });
    if (!gWindow) return;  // the program goes on without a picture, as with a failed mode
    if (fullscreen) SDL_ShowCursor(SDL_DISABLE);
    SetIcon();
    // Below 640 x 480 the 8 x 8 letters would lose strokes.
    SDL_SetWindowMinimumSize(gWindow, ScreenWidth, ScreenHeight);
    SDL_Rect usable;
    const int display = std::max(SDL_GetWindowDisplayIndex(gWindow), 0);
    if (SDL_GetDisplayUsableBounds(display, &usable) == 0) {
        // The frame is known once the window is shown; until then it counts as none.
        auto frameFits = [&](int scale) {
            int top = 0, left = 0, bottom = 0, right = 0;
            SDL_GetWindowBordersSize(gWindow, &top, &left, &bottom, &right);
            return InitialWindowScale(usable.w, usable.h, left + right, top + bottom) >= scale;
        };
        int scale = InitialWindowScale(usable.w, usable.h, 0, 0);
        SDL_SetWindowSize(gWindow, ScreenWidth * scale, ScreenHeight * scale);
        SDL_SetWindowPosition(gWindow, SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                              SDL_WINDOWPOS_CENTERED_DISPLAY(display));
        SDL_ShowWindow(gWindow);
        while (!fullscreen && scale > 1 && !frameFits(scale)) {
            --scale;
            SDL_SetWindowSize(gWindow, ScreenWidth * scale, ScreenHeight * scale);
            SDL_SetWindowPosition(gWindow, SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                                  SDL_WINDOWPOS_CENTERED_DISPLAY(display));
        }
    } else {
        SDL_ShowWindow(gWindow);
    }
    SDL_StartTextInput();
    OpenGamepads();
    if (const char* log = std::getenv("FOURFALL_TIMING_LOG"); log && *log) {
        // Written out when the window closes: a write a line would be most of
        // what a keyless game costs.
        gTiming = std::fopen(log, "w");
        if (gTiming) std::setvbuf(gTiming, nullptr, _IOFBF, 1 << 20);
    }
    gOffsetUs = VirtualUs() - WallUs();
    gPacing = true;
    PresentIfChanged();
    ScheduleWake(VirtualUs());
}

void BackendCloseWindow() {
    if (gWindow) {
        KeepWindowSettings((SDL_GetWindowFlags(gWindow) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0,
                           gWholeNumbers);
    }
    gPacing = false;
    BackendWakeUs = INT64_MAX;
    CloseAudio();
    CloseGamepads();
    if (gTiming) std::fclose(gTiming);
    gTiming = nullptr;
    if (gShown.stage) SDL_FreeSurface(gShown.stage);
    gShown = Shown();
    if (gWindow) SDL_DestroyWindow(gWindow);
    gWindow = nullptr;
}

void SetWholeNumberScaling(bool on) { gWholeNumbers = on; }

void SetArrowKeys(bool on) { gArrowKeys = on; }

void BackendTimePassed() {
    if (!gPacing) {
        BackendWakeUs = INT64_MAX;
        return;
    }
    DeliverHeldInput();
    PumpEvents();
    if (FeedReplay()) BackendHalt(0);
    const int64_t v = VirtualUs();
    int64_t wallV = WallVirtualUs();
    if (wallV - v > kMaxLagUs) {
        gOffsetUs -= wallV - v;
        wallV = v;
    }
    // While a sound plays, its tones come in one go (see kAudioLatency).
    if (gSpeakerHz && v - wallV <= 3 * kFrameUs) {
        ScheduleWake(v);
        return;
    }
    // The picture of a key taken shows at once; any other changed picture is
    // shown on time, after the wall clock has caught up. While the picture
    // stands still the program may run a second frame ahead before it waits:
    // nothing it does meanwhile can be seen, and a key still wakes the wait.
    if (gKeyTaken) PresentIfChanged();
    const bool changed = ScreenVersion() != gShownVersion || gExposed;
    if (changed || v - wallV > kFrameUs) ShowOnTime(v);
    CloseAudioInSilence(false);
    ScheduleWake(v);
}

void BackendWaitForKey() {
    // The virtual clock follows the wall clock through the wait.
    SleepUntilKey();
    if (gPacing) ScheduleWake(VirtualUs());
}

// Nothing the program does until the idle passes end can be seen: the
// picture it has drawn is shown when the wall clock reaches its time, and
// the process sleeps until the passes are over (the next gravity step, the
// next replayed key) or input comes, which is then held for its time. The
// clock then charges the passes before BackendWakeUs at once; the program
// makes the one that reaches it, and its picture is shown at the next idle.
void BackendIdle(int64_t cycles, int64_t cycleUs) {
    if (!gPacing) return;
    ForgetLag();
    gIdling = true;
    gIdle = MakeIdleRun(VirtualUs(), cycles, cycleUs);
    const bool untilKey = gIdle.untilUs == INT64_MAX;
    if (untilKey) CloseAudioInSilence(true);
    for (;;) {
        ExpireNumLockNote();
        // Shown up to a millisecond early, the wait's own resolution.
        bool waiting = ScreenVersion() != gShownVersion || gExposed;
        if (waiting && gIdle.fromUs - WallVirtualUs() < 1000) {
            PresentIfChanged();
            waiting = false;
        }
        const int64_t end = std::min(gIdle.untilUs, NextReplayUs());
        const int64_t wake = std::min(waiting ? gIdle.fromUs : end, AudioCloseVirtualUs());
        SDL_Event e;
        const bool got = WaitForEvent(e, UntilNoteEnds(wake == INT64_MAX ? -1 : MsUntil(wake)));
        if (got) {
            Handle(e);
            PumpEvents();
        }
        CloseAudioInSilence(false);
        if (gHeldUs != INT64_MAX || WallVirtualUs() >= end) break;
    }
    gIdling = false;
    // The passes up to the end are charged at once; past it the program
    // wakes the backend once a frame again.
    const int64_t after = gIdle.untilUs == INT64_MAX ? INT64_MAX : gIdle.untilUs + kFrameUs;
    BackendWakeUs = std::min({after, NextReplayUs(), gHeldUs});
}

void BackendSound(int64_t us, uint16_t hz) {
    // A sound has ended: the picture that goes with it is shown now, on time.
    if (!hz && gSpeakerHz && gPacing && !gPaused && ScreenVersion() != gShownVersion)
        ShowOnTime(us);
    if (gTiming) {
        std::fprintf(gTiming, "sound %lld %lld %u\n", static_cast<long long>(WallUs()),
                     static_cast<long long>(us), static_cast<unsigned>(hz));
    }
    gSpeakerHz = hz;
    if (!hz) gSilentSinceUs = WallUs();
    if (!gWindow || gPaused) return;
    if (hz) OpenAudio();  // the device opens with the first tone after silence
    if (!gAudio) return;
    SDL_LockAudioDevice(gAudio);
    // A change sounds kAudioLatency samples after the wall time of its virtual
    // time, when its picture is shown; the program makes it up to a frame
    // early. The tones after it keep
    // their lengths from the same anchor; a change that would fall in the
    // past or far ahead, or the first after the speaker fell silent, anchors
    // anew.
    int64_t sample = gAnchorSample + (us - gAnchorUs) * kAudioRate / 1000000;
    const bool quiet = gHz == 0 && gChanges.empty();
    if (!gAnchored || (quiet && hz) || sample < gPlayed || sample > gPlayed + kAudioRate) {
        gAnchored = true;
        // Early or late (the program trails the wall clock while pictures
        // wait their time), as far as the stream allows.
        const int64_t early = std::clamp<int64_t>(
            us - WallVirtualUs(),
            kAudioBuffer * 1000000 / kAudioRate - kAudioLatency * 1000000 / kAudioRate,
            3 * kFrameUs);
        gAnchorSample = gPlayed + kAudioLatency + early * kAudioRate / 1000000;
        gAnchorUs = us;
        sample = gAnchorSample;
    }
    gChanges.push_back({sample, hz});
    SDL_UnlockAudioDevice(gAudio);
}

// No SDL_Quit on the way out: it reads SDL's second X connection, where the
// wakeup SDL sends to its window while it waits for events can come back as
// an error (the window destroyed first), and Xlib's default handler turns
// that into exit code 1. Closing the audio device finishes its stream; the
// X server frees the rest when the process ends.
// Runs sharing the score file's folder take turns by flock on the file.
void BackendWriterTurnBegins() {}
void BackendWriterTurnEnds() {}

void BackendHalt(int code) {
    BackendCloseWindow();
    std::exit(code);
}
