// The window backend (SDL2): the seam's calls that are the window's own. The
// pacing machine (platform/pacing.h) holds the virtual clock to the wall
// clock; this folder gives it the hooks it asks for (pacing_host.h): the
// events (events.cpp), the picture (present.cpp), the audio device
// (audio.cpp), and the clock and the waits here.
#include "platform/backend.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "platform/clock.h"
#include "platform/graphics.h"
#include "platform/pacing.h"
#include "platform/pacing_host.h"
#include "platform/presenter.h"
#include "platform/recording.h"
#include "platform/replay_viewer.h"
#include "platform/window/gamepad_window.h"
#include "platform/window/window.h"
#include "platform/window/window_parts.h"
#include "platform/window/window_settings.h"

SDL_Window* gWindow = nullptr;

namespace {

bool gStartFullscreen = false;  // the settings file, or --fullscreen
bool gLeaving = false;          // the run ends for good (LeaveRun)
ReplayStatus gLoggedStatus;     // the replay's status as last written to the timing log
bool gLoggedAny = false;

// SDL's own messages: the program says what matters in its own words.
void DropLogMessage(void*, int, SDL_LogPriority, const char*) {}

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

// Opens at the largest whole multiple of 640 x 480 that fits with its frame.
void ShowAtWholeMultiple(bool fullscreen) {
    SDL_Rect usable;
    const int display = std::max(SDL_GetWindowDisplayIndex(gWindow), 0);
    if (SDL_GetDisplayUsableBounds(display, &usable) != 0) {
        SDL_ShowWindow(gWindow);
        return;
    }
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
}

}  // namespace

int64_t HostWallUs() {
    using namespace std::chrono;
    static const steady_clock::time_point start = steady_clock::now();
    return duration_cast<microseconds>(steady_clock::now() - start).count();
}

void HostLongWait() {}

bool HostMustYield() { return false; }

bool BackendOpenDisplay(CountedString& why) {
    BackendWakeUs = INT64_MAX;  // no pacing on the text screen
    if (gWindow) return true;   // a replay's program started anew: all is open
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
    OpenEventsToSignals();
    return true;
}

void BackendOpenWindow() {
    if (gWindow) {  // the program started anew in the same window
        StartPacing();
        return;
    }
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
    ShowAtWholeMultiple(fullscreen != 0);
    SDL_StartTextInput();
    OpenGamepads();
    if (const char* log = std::getenv("FOURFALL_TIMING_LOG"); log && *log) {
        // Written out when the window closes: a write a line would be most of
        // what a keyless game costs.
        std::FILE* timing = std::fopen(log, "w");
        if (timing) std::setvbuf(timing, nullptr, _IOFBF, 1 << 20);
        SetTimingLog(timing);
    }
    StartPacing();
}

void BackendCloseWindow() {
    if (ReplayViewerOn() && !gLeaving && Pacing()) return;  // the replay's last screen stays
    if (gWindow) {
        KeepWindowSettings((SDL_GetWindowFlags(gWindow) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0,
                           gWholeNumbers);
    }
    StopPacing();
    CloseAudio();
    CloseGamepads();
    if (std::FILE* timing = TimingLog()) std::fclose(timing);
    SetTimingLog(nullptr);
    ForgetShown();
    if (gWindow) SDL_DestroyWindow(gWindow);
    gWindow = nullptr;
}

void SetWholeNumberScaling(bool on) { gWholeNumbers = on; }

// Runs sharing the score file's folder take turns by flock on the file.
void BackendWriterTurnBegins() {}
void BackendWriterTurnEnds() {}

// No SDL_Quit on the way out: it reads SDL's second X connection, where the
// wakeup SDL sends to its window while it waits for events can come back as
// an error (the window destroyed first), and Xlib's default handler turns
// that into exit code 1. Closing the audio device finishes its stream; the
// X server frees the rest when the process ends.
void BackendHalt(int code) {
    // The program's own end, with its picture up.
    if (ReplayViewerOn() && !gLeaving && gWindow && Pacing()) HoldReplayEnd();
    LeaveRun(code);
}

void LeaveRun(int code) {
    gLeaving = true;
    BackendCloseWindow();
    std::exit(code);
}

// --- The replay's viewer -------------------------------------------------------

void HostRestartProgram() { throw ProgramRestart{}; }

void HostLeaveReplay() { LeaveRun(0); }

// The overlay shows the status; the timing log has a line for each change.
void HostReplayStatus(const ReplayStatus& s) {
    const ReplayStatus& was = gLoggedStatus;
    const bool same = gLoggedAny && s.positionMs == was.positionMs && s.lengthMs == was.lengthMs &&
                      s.lengthKnown == was.lengthKnown && s.rateNum == was.rateNum &&
                      s.rateDen == was.rateDen && s.paused == was.paused && s.ended == was.ended;
    if (same) return;
    // The overlay's text changes with the whole second shown.
    if (ReplayOverlayShowing() &&
        (!gLoggedAny || s.positionMs / 1000 != was.positionMs / 1000 ||
         !(s.lengthMs == was.lengthMs) || s.rateNum != was.rateNum || s.rateDen != was.rateDen ||
         s.paused != was.paused || s.ended != was.ended))
        RequestRedraw();
    gLoggedStatus = s;
    gLoggedAny = true;
    if (std::FILE* timing = TimingLog()) {
        std::fprintf(
            timing, "replay %lld %lld %d %d/%d %s%s\n", static_cast<long long>(s.positionMs),
            static_cast<long long>(s.lengthMs), s.lengthKnown ? 1 : 0, static_cast<int>(s.rateNum),
            static_cast<int>(s.rateDen), s.paused ? "paused" : "playing", s.ended ? " ended" : "");
        std::fflush(timing);  // read while the replay runs
    }
}
