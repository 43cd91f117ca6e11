// The window backend (SDL2). The virtual clock is held to the wall clock:
// when the program runs ahead, the backend sleeps in an event wait that wakes
// at once on input, and it pumps events and presents the picture there.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <cstdlib>
#include <vector>

#include "backend.h"
#include "graphics.h"

namespace {

// How far the program may run ahead before the backend sleeps, and how far
// it may fall behind before the lag is forgotten instead of caught up.
constexpr int64_t kSliceUs = 4000;
constexpr int64_t kMaxLagUs = 100000;
constexpr int64_t kFrameUs = 16667;  // at most about 60 pictures a second

constexpr int kAudioRate = 44100;
constexpr int16_t kAudioLevel = 2500;        // a moderate volume
constexpr int64_t kAudioLatency = 1024;      // samples between a change and its sound

SDL_Window* gWindow = nullptr;
SDL_Renderer* gRenderer = nullptr;
SDL_Texture* gTexture = nullptr;
bool gPacing = false;
int64_t gOffsetUs = 0;  // virtual time = wall time + offset
uint64_t gShownVersion = ~0ull;
int64_t gLastPresentUs = -kFrameUs;
bool gDropText = false;  // the text of a key already taken as Alt or Ctrl + letter
std::vector<uint32_t> gPixels(ScreenWidth* ScreenHeight);

struct ToneChange {
    int64_t sample;
    uint16_t hz;
};
SDL_AudioDeviceID gAudio = 0;
std::vector<ToneChange> gChanges;  // guarded by the audio lock
int64_t gPlayed = 0;               // samples produced so far
uint16_t gHz = 0;
uint32_t gPhase = 0;
int64_t gAnchorSample = 0;
int64_t gAnchorUs = 0;
bool gAnchored = false;

int64_t WallUs() {
    using namespace std::chrono;
    static const steady_clock::time_point start = steady_clock::now();
    return duration_cast<microseconds>(steady_clock::now() - start).count();
}

void AudioCallback(void*, Uint8* stream, int len) {
    int16_t* out = reinterpret_cast<int16_t*>(stream);
    const int n = len / 2;
    size_t next = 0;
    for (int i = 0; i < n; ++i, ++gPlayed) {
        while (next < gChanges.size() && gChanges[next].sample <= gPlayed) {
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

void OpenAudio() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;  // silence, never a stop
    SDL_AudioSpec want{}, have{};
    want.freq = kAudioRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = AudioCallback;
    gAudio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (gAudio) SDL_PauseAudioDevice(gAudio, 0);
}

void Present() {
    uint32_t palette[16];
    ScreenPalette(palette);
    const uint8_t* src = ScreenPixels();
    for (int i = 0; i < ScreenWidth * ScreenHeight; ++i) gPixels[i] = 0xFF000000u | palette[src[i] & 15];
    SDL_UpdateTexture(gTexture, nullptr, gPixels.data(), ScreenWidth * 4);
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(gRenderer, &w, &h);
    // Whole-number scaling keeps the pixels sharp; only a window smaller than
    // the picture shrinks it.
    SDL_Rect dst;
    int scale = std::min(w / ScreenWidth, h / ScreenHeight);
    if (scale >= 1) {
        dst.w = ScreenWidth * scale;
        dst.h = ScreenHeight * scale;
    } else if (w * 3 < h * 4) {
        dst.w = w;
        dst.h = w * 3 / 4;
    } else {
        dst.h = h;
        dst.w = h * 4 / 3;
    }
    dst.x = (w - dst.w) / 2;
    dst.y = (h - dst.h) / 2;
    SDL_SetRenderDrawColor(gRenderer, 0, 0, 0, 255);
    SDL_RenderClear(gRenderer);
    SDL_RenderCopy(gRenderer, gTexture, nullptr, &dst);
    SDL_RenderPresent(gRenderer);
    gLastPresentUs = WallUs();
}

bool PictureWaiting() { return gWindow && ScreenVersion() != gShownVersion; }

// Presents a changed picture when a frame's time has passed since the last.
void MaybePresent() {
    if (!PictureWaiting() || WallUs() - gLastPresentUs < kFrameUs) return;
    gShownVersion = ScreenVersion();
    Present();
}

// Milliseconds until the waiting picture may be shown, at most limitMs.
int PresentTimeout(int limitMs) {
    if (!PictureWaiting()) return limitMs;
    int64_t left = kFrameUs - (WallUs() - gLastPresentUs);
    int ms = left <= 0 ? 0 : static_cast<int>((left + 999) / 1000);
    return std::min(ms, limitMs);
}

void ToggleFullscreen() {
    const bool full = SDL_GetWindowFlags(gWindow) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(gWindow, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
    gShownVersion = ~0ull;
}

// PC scan codes of the keys that have no character.
uint8_t ScanCodeOf(SDL_Scancode sc, bool numLock) {
    switch (sc) {
        case SDL_SCANCODE_F1: case SDL_SCANCODE_F2: case SDL_SCANCODE_F3: case SDL_SCANCODE_F4:
        case SDL_SCANCODE_F5: case SDL_SCANCODE_F6: case SDL_SCANCODE_F7: case SDL_SCANCODE_F8:
        case SDL_SCANCODE_F9: case SDL_SCANCODE_F10:
            return static_cast<uint8_t>(59 + (sc - SDL_SCANCODE_F1));
        case SDL_SCANCODE_F11: return 133;
        case SDL_SCANCODE_F12: return 134;
        case SDL_SCANCODE_HOME: return 71;
        case SDL_SCANCODE_UP: return 72;
        case SDL_SCANCODE_PAGEUP: return 73;
        case SDL_SCANCODE_LEFT: return 75;
        case SDL_SCANCODE_RIGHT: return 77;
        case SDL_SCANCODE_END: return 79;
        case SDL_SCANCODE_DOWN: return 80;
        case SDL_SCANCODE_PAGEDOWN: return 81;
        case SDL_SCANCODE_INSERT: return 82;
        case SDL_SCANCODE_DELETE: return 83;
        default: break;
    }
    if (numLock) return 0;  // the keypad types digits then, as text
    switch (sc) {
        case SDL_SCANCODE_KP_7: return 71;
        case SDL_SCANCODE_KP_8: return 72;
        case SDL_SCANCODE_KP_9: return 73;
        case SDL_SCANCODE_KP_4: return 75;
        case SDL_SCANCODE_KP_6: return 77;
        case SDL_SCANCODE_KP_1: return 79;
        case SDL_SCANCODE_KP_2: return 80;
        case SDL_SCANCODE_KP_3: return 81;
        case SDL_SCANCODE_KP_0: return 82;
        case SDL_SCANCODE_KP_PERIOD: return 83;
        default: return 0;
    }
}

// The PC scan code of the letter key at the same place, for Alt + letter.
uint8_t LetterScanCode(SDL_Scancode sc) {
    static const uint8_t kLetters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                         49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    return kLetters[sc - SDL_SCANCODE_A];
}

void OnKeyDown(const SDL_KeyboardEvent& key) {
    const SDL_Scancode sc = key.keysym.scancode;
    const SDL_Keycode sym = key.keysym.sym;
    const Uint16 mod = key.keysym.mod;
    gDropText = false;
    if (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER) {
        if (mod & KMOD_ALT) {
            if (!key.repeat) ToggleFullscreen();
        } else {
            PushKeystroke(13, 28);
        }
        return;
    }
    if (sc == SDL_SCANCODE_ESCAPE) { PushKeystroke(27, 1); return; }
    if (sc == SDL_SCANCODE_BACKSPACE) { PushKeystroke(8, 14); return; }
    if (sc == SDL_SCANCODE_TAB) { PushKeystroke(9, 15); return; }
    if ((mod & KMOD_CTRL) && sym >= SDLK_a && sym <= SDLK_z) {
        PushKeystroke(static_cast<uint8_t>(sym - SDLK_a + 1), 0);
        gDropText = true;
        return;
    }
    if ((mod & KMOD_LALT) && sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) {
        PushKeystroke(0, LetterScanCode(sc));
        gDropText = true;
        return;
    }
    if (uint8_t scan = ScanCodeOf(sc, mod & KMOD_NUM)) PushKeystroke(0, scan);
}

void OnText(const char* text) {
    if (gDropText) {
        gDropText = false;
        return;
    }
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        uint32_t u = *p++;
        int more = u >= 0xF0 ? 3 : u >= 0xE0 ? 2 : u >= 0xC0 ? 1 : 0;
        if (more) u &= 0x3F >> more;
        for (; more && (*p & 0xC0) == 0x80; --more) u = (u << 6) | (*p++ & 0x3F);
        if (uint8_t ch = UnicodeToCp437(u)) PushKeystroke(ch, 0);
    }
}

void Handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT:
            BackendHalt(0);
        case SDL_KEYDOWN:
            OnKeyDown(e.key);
            break;
        case SDL_TEXTINPUT:
            OnText(e.text.text);
            break;
        case SDL_WINDOWEVENT:
            gShownVersion = ~0ull;  // exposed or resized: show the picture again
            break;
        default:
            break;
    }
}

void PumpEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) Handle(e);
}

// Waits up to ms for an event and handles all that came.
void WaitEvents(int ms) {
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, ms)) {
        Handle(e);
        PumpEvents();
    }
}

}  // namespace

bool BackendOpenDisplay(CountedString& why) {
    BackendWakeUs = INT64_MAX;  // no pacing on the text screen
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        why = MakeCounted((std::string("cannot open a display (") + SDL_GetError() + ")").c_str());
        return false;
    }
    return true;
}

void BackendOpenWindow() {
    SDL_DisplayMode desktop;
    int scale = 1;
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
        scale = std::max(1, std::min(desktop.w * 85 / 100 / ScreenWidth, desktop.h * 85 / 100 / ScreenHeight));
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    gWindow = SDL_CreateWindow("Fourfall", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               ScreenWidth * scale, ScreenHeight * scale, SDL_WINDOW_RESIZABLE);
    if (!gWindow) return;  // the program goes on without a picture, as with a failed mode
    SDL_SetWindowMinimumSize(gWindow, ScreenWidth / 2, ScreenHeight / 2);
    gRenderer = SDL_CreateRenderer(gWindow, -1, 0);
    if (!gRenderer) gRenderer = SDL_CreateRenderer(gWindow, -1, SDL_RENDERER_SOFTWARE);
    gTexture = SDL_CreateTexture(gRenderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 ScreenWidth, ScreenHeight);
    SDL_StartTextInput();
    OpenAudio();
    gOffsetUs = VirtualUs() - WallUs();
    gPacing = true;
    gShownVersion = ScreenVersion();
    Present();
    BackendWakeUs = VirtualUs() + kSliceUs;
}

void BackendCloseWindow() {
    gPacing = false;
    BackendWakeUs = INT64_MAX;
    if (gAudio) SDL_CloseAudioDevice(gAudio);
    gAudio = 0;
    if (gWindow) SDL_DestroyWindow(gWindow);
    gWindow = nullptr;
    gRenderer = nullptr;
    gTexture = nullptr;
}

void BackendTimePassed() {
    if (!gPacing) {
        BackendWakeUs = INT64_MAX;
        return;
    }
    const int64_t v = VirtualUs();
    int64_t wallV = WallUs() + gOffsetUs;
    if (wallV - v > kMaxLagUs) {
        gOffsetUs -= wallV - v;
        wallV = v;
    }
    PumpEvents();
    while (v > wallV) {
        WaitEvents(PresentTimeout(static_cast<int>((v - wallV + 999) / 1000)));
        MaybePresent();
        wallV = WallUs() + gOffsetUs;
    }
    MaybePresent();
    BackendWakeUs = v + kSliceUs;
}

void BackendWaitForKey() {
    // While waiting for a key the virtual clock follows the wall clock.
    while (KeyboardIdle()) {
        WaitEvents(PresentTimeout(50));
        MaybePresent();
        if (gPacing) AdvanceVirtualTo(WallUs() + gOffsetUs);
    }
    if (gPacing) BackendWakeUs = VirtualUs() + kSliceUs;
}

void BackendSound(int64_t us, uint16_t hz) {
    if (!gAudio) return;
    SDL_LockAudioDevice(gAudio);
    int64_t sample = gAnchorSample + (us - gAnchorUs) * kAudioRate / 1000000;
    // Re-anchor when the change would fall in the past or far ahead, so that
    // it sounds now and the durations of the tones after it are kept.
    if (!gAnchored || sample < gPlayed || sample > gPlayed + kAudioRate) {
        gAnchored = true;
        gAnchorSample = gPlayed + kAudioLatency;
        gAnchorUs = us;
        sample = gAnchorSample;
    }
    gChanges.push_back({sample, hz});
    SDL_UnlockAudioDevice(gAudio);
}

void BackendHalt(int code) {
    BackendCloseWindow();
    SDL_Quit();
    std::exit(code);
}
