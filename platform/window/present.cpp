// The window's picture. It goes straight to the window's surface: a renderer
// would bring in OpenGL, which on a machine without a graphics card costs far
// more CPU than copying these few pixels. Only the rows that changed are
// scaled and sent.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/graphics.h"
#include "platform/pacing.h"
#include "platform/pacing_host.h"
#include "platform/presenter.h"
#include "platform/recording.h"
#include "platform/replay_viewer.h"
#include "platform/window/window_parts.h"

bool gWholeNumbers = false;

namespace {

// What the window shows, kept to scale only what changed.
struct Shown {
    PictureLayout layout;
    SDL_Surface* surface = nullptr;  // the window surface the layout is for
    SDL_Surface* stage = nullptr;    // 0xRRGGBB, when the window's format is another
    std::vector<uint8_t> pixels;     // the program's picture as last shown
    std::vector<uint32_t> rgb;       // and in RGB, with the window's marks
    uint32_t palette[16] = {};
    bool paused = false;
    bool note = false;
    char overlay[80] = "";  // the replay's overlay as drawn; "" for none
    bool wholeNumbers = false;
    bool valid = false;  // false: redraw all, bars too
};
Shown gShown;
bool gExposed = false;  // the window needs its picture again, unchanged

// A new window surface, or a new size or rule: the layout anew, all redrawn.
void LayOutFor(SDL_Surface* window) {
    Shown& s = gShown;
    s.surface = window;
    s.wholeNumbers = gWholeNumbers;
    s.layout = LayOutPicture(window->w, window->h, gWholeNumbers);
    if (s.stage) SDL_FreeSurface(s.stage);
    s.stage = nullptr;
    if (window->format->format != SDL_PIXELFORMAT_XRGB8888) {
        s.stage =
            SDL_CreateRGBSurfaceWithFormat(0, window->w, window->h, 32, SDL_PIXELFORMAT_XRGB8888);
    }
    s.valid = false;
}

// The band of rows that changed, among those drawn on, narrowed to the
// columns that changed; each row's own changed span is copied and turned
// into colours, and the rest of the copies stands.
PixelRect TakeChanges(const uint8_t* src, const uint32_t* palette) {
    Shown& s = gShown;
    const size_t n = static_cast<size_t>(ScreenWidth) * ScreenHeight;
    int y0 = 0, y1 = ScreenHeight - 1;
    int drawnFirst, drawnLast;
    TakeDrawnRows(drawnFirst, drawnLast);
    auto same = [&](int y) {
        const size_t at = static_cast<size_t>(y) * ScreenWidth;
        return std::memcmp(src + at, &s.pixels[at], ScreenWidth) == 0;
    };
    if (s.valid) {
        y0 = drawnFirst;
        y1 = drawnLast;
        while (y0 <= y1 && same(y0)) ++y0;
        while (y1 >= y0 && same(y1)) --y1;
    }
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
            if (!ChangedColumns(src + row, &s.pixels[row], a, b)) continue;
            std::memcpy(&s.pixels[row + a], src + row + a, static_cast<size_t>(b - a + 1));
            for (size_t i = row + a; i <= row + b; ++i) s.rgb[i] = palette[src[i] & 15];
            x0 = std::min(x0, a);
            x1 = std::max(x1, b);
        }
    }
    return {x0, y0, x1, y1};
}

}  // namespace

void MarkExposed() {
    gExposed = true;
    RequestRedraw();
}

void ForgetShown() {
    if (gShown.stage) SDL_FreeSurface(gShown.stage);
    gShown = Shown();
}

void HostShow() {
    if (!gWindow) return;
    SDL_Surface* window = SDL_GetWindowSurface(gWindow);
    if (!window) return;
    Shown& s = gShown;
    if (window != s.surface || window->w != s.layout.windowW || window->h != s.layout.windowH ||
        s.wholeNumbers != gWholeNumbers)
        LayOutFor(window);
    uint32_t palette[16];
    ScreenPalette(palette);
    // A replay's pause leaves the picture as it is; its overlay says so.
    const bool replay = ReplayViewerOn();
    const bool paused = Paused() && !replay, note = NoteShowing() && !replay;
    char overlay[80] = "";
    ReplayStatus status;
    if (replay && ReplayOverlayShowing()) {
        status = CurrentReplayStatus();
        std::snprintf(overlay, sizeof overlay, "%lld %lld %d/%d %d%d",
                      static_cast<long long>(status.positionMs / 1000),
                      static_cast<long long>(status.lengthMs / 1000),
                      static_cast<int>(status.rateNum), static_cast<int>(status.rateDen),
                      status.paused ? 1 : 0, status.ended ? 1 : 0);
    }
    if (std::memcmp(palette, s.palette, sizeof palette) != 0 || s.paused != paused ||
        s.note != note || std::strcmp(overlay, s.overlay) != 0)
        s.valid = false;
    const PixelRect changed = TakeChanges(ScreenPixels(), palette);
    PixelRect written{0, 0, -1, -1};
    SDL_Surface* target = s.stage ? s.stage : window;
    if (changed.y0 <= changed.y1 && changed.x0 <= changed.x1) {
        // The marks cover what they cover again after each change.
        if (overlay[0]) {
            MarkReplayStatus(s.rgb.data(), status);
        } else if (Replaying()) {
            MarkReplay(s.rgb.data());
        }
        if (paused) MarkPaused(s.rgb.data());
        if (note) MarkNumLockOff(s.rgb.data());
        std::memcpy(s.palette, palette, sizeof palette);
        s.paused = paused;
        s.note = note;
        std::memcpy(s.overlay, overlay, sizeof overlay);
        if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
        written = ScalePicture(s.layout, s.rgb.data(), changed, !s.valid,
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
