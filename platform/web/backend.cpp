// The web backend (emscripten's html5.h and EM_JS, built with Asyncify): the
// seam's calls that are the page's own, and the pacing machine's hooks
// (platform/pacing.h). Every wait awaits a promise that a key or a timeout
// resolves, so the browser runs its own loop meanwhile and no timer runs
// while the program waits for a key. The page keeps the keys and its own
// events in one queue and wakes the wait.
#include "platform/backend.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/graphics.h"
#include "platform/key_names.h"
#include "platform/keyboard.h"
#include "platform/pacing.h"
#include "platform/pacing_host.h"
#include "platform/presenter.h"
#include "platform/recording.h"
#include "platform/replay_viewer.h"
#include "platform/web/page_calls.h"
#include "platform/web/web.h"
#include "platform/web/web_parts.h"

namespace {

// Running without a wait this long, the program lets the page draw and take input.
constexpr int64_t kLongestRunUs = 50000;
// The audio clock in microseconds: a change sounds 26 ms after its time, as
// in the window, and no sooner than a window's buffer (5.8 ms).
constexpr ToneClock kPageToneClock{1000000, 26000, 5805};

int64_t gLastYieldUs = 0;
// The picture as last put on the canvas, to find the rows that changed.
std::vector<uint8_t> gShownPixels;
uint32_t gShownPalette[16];
bool gShownValid = false;
// The picture as last shown, with the pause's mark while paused, in the
// canvas's own order (the bytes R, G, B, 255): what both canvases take as it
// is. The presenter's scaling and marks treat red and blue alike, so they
// work on it unchanged.
std::vector<uint32_t> gRgb(static_cast<size_t>(ScreenWidth) * ScreenHeight);
constexpr uint32_t kOpaque = 0xff000000u;

// The picture as the page shows it: scaled sharply (the presenter's rule)
// into the stage's part of a canvas of the page's size in device pixels,
// which the page gives with each resize ("page:resize").
struct View {
    int w = 0, h = 0;            // the canvas
    int stageX = 0, stageY = 0;  // the stage's part of it
    PictureLayout layout;        // in the stage
    bool wholeNumbers = false;
    std::vector<uint32_t> pixels;  // the canvas's pixels: RGBA where written
    bool valid = false;            // false: all of it, bars too
};
View gView;

// The program's palette in the canvas's order.
void CanvasPalette(uint32_t palette[16]) {
    ScreenPalette(palette);
    for (int i = 0; i < 16; ++i) {
        const uint32_t c = palette[i];
        palette[i] = kOpaque | (c >> 16 & 0xff) | (c & 0xff00) | (c & 0xff) << 16;
    }
}

void MakeOpaque(uint32_t* pixels, size_t n) {
    for (size_t i = 0; i < n; ++i) pixels[i] |= kOpaque;
}

// The rectangle `changed` of the picture in gRgb (or all of it, bars too,
// after a resize) onto the page's view: only the view's pixels that depend on
// it are scaled and put.
void ShowView(PixelRect changed) {
    View& v = gView;
    if (v.layout.windowW <= 0 || v.layout.windowH <= 0) return;
    if (!v.valid) {
        WebShowView(v.pixels.data(), v.w, v.h, 0, 0, v.w - 1, v.h - 1);  // the page's black
        changed = {0, 0, ScreenWidth - 1, ScreenHeight - 1};
    }
    uint32_t* stage = &v.pixels[static_cast<size_t>(v.stageY) * v.w + v.stageX];
    const bool whole = !v.valid;
    PixelRect r = ScalePicture(v.layout, gRgb.data(), changed, whole, stage, v.w);
    v.valid = true;
    if (whole) MakeOpaque(v.pixels.data(), v.pixels.size());  // the bars come black, unmarked
    if (r.x0 > r.x1 || r.y0 > r.y1) return;
    r = {r.x0 + v.stageX, r.y0 + v.stageY, r.x1 + v.stageX, r.y1 + v.stageY};
    WebShowView(v.pixels.data(), v.w, v.h, r.x0, r.y0, r.x1, r.y1);
}

// The page's stage changed its size (or the scaling rule): the view is laid
// out anew and drawn whole.
void LayOutView() {
    int size[7] = {};
    WebViewSize(size);
    View& v = gView;
    const int w = std::max(size[0], 1), h = std::max(size[1], 1);
    // The stage's part, inside the canvas.
    const int x = std::clamp(size[2], 0, w - 1), y = std::clamp(size[3], 0, h - 1);
    const int sw = std::clamp(size[4], 0, w - x), sh = std::clamp(size[5], 0, h - y);
    const bool whole = size[6] != 0;
    if (w == v.w && h == v.h && x == v.stageX && y == v.stageY && sw == v.layout.windowW &&
        sh == v.layout.windowH && whole == v.wholeNumbers && v.valid)
        return;
    v.w = w;
    v.h = h;
    v.stageX = x;
    v.stageY = y;
    v.wholeNumbers = whole;
    v.layout = LayOutPicture(sw, sh, whole);
    // Black (and opaque) outside the stage.
    v.pixels.assign(static_cast<size_t>(w) * h, 0xff000000u);
    v.valid = false;
    gShownValid = false;
    RequestRedraw();
}

// The picture dimmed, with the pause's box over it: drawn into the RGB copy,
// never into the program's picture.
void ShowPaused() {
    uint32_t palette[16];
    CanvasPalette(palette);
    const uint8_t* src = ScreenPixels();
    const size_t n = static_cast<size_t>(ScreenWidth) * ScreenHeight;
    for (size_t i = 0; i < n; ++i) gRgb[i] = palette[src[i] & 15];
    MarkPaused(gRgb.data());
    MakeOpaque(gRgb.data(), n);
    WebShowPicture(gRgb.data(), 0, ScreenHeight - 1);
    ShowView({0, 0, ScreenWidth - 1, ScreenHeight - 1});
    gShownValid = false;  // the picture after the pause is drawn whole, unmarked
}

// One of the page's events: "page:pause" (hidden, or the focus lost),
// "page:pause-key" (the Pause key, which toggles) or "page:click" (a click or
// tap on the page). False for a key.
// A replay's page events: "page:replay:pause" (pause or go on),
// "page:replay:step", "page:replay:seek:MS" (to MS), "page:replay:home",
// "page:replay:end", "page:replay:faster", "page:replay:slower",
// "page:replay:leave".
void TakeReplayEvent(std::string_view what) {
    struct Named {
        const char* name;
        ReplayCommand command;
    };
    static constexpr Named kNamed[] = {
        {"pause", ReplayCommand::Pause},   {"step", ReplayCommand::Step},
        {"home", ReplayCommand::Home},     {"end", ReplayCommand::End},
        {"faster", ReplayCommand::Faster}, {"slower", ReplayCommand::Slower},
        {"leave", ReplayCommand::Leave},
    };
    for (const Named& n : kNamed) {
        if (what == n.name) {
            ReplayControl(n.command);
            return;
        }
    }
    if (what.rfind("seek:", 0) == 0) {
        const std::string ms(what.substr(5));
        char* end = nullptr;
        const long long at = std::strtoll(ms.c_str(), &end, 10);
        if (!ms.empty() && end && *end == '\0' && at >= 0) SeekReplayTo(at);
    }
}

bool TakePageEvent(const std::string& word) {
    if (word.rfind("page:", 0) != 0) return false;
    if (word.rfind("page:replay:", 0) == 0) {
        if (ReplayViewerOn()) TakeReplayEvent(std::string_view(word).substr(12));
        return true;
    }
    if (ReplayViewerOn() && word != "page:resize") {
        // In a replay a pause leaves the picture as it is and only a Pause
        // control ends it; a click does nothing.
        if (word == "page:pause") PauseReplay();
        if (word == "page:pause-key") ReplayControl(ReplayCommand::Pause);
        return true;
    }
    if (word == "page:pause") {
        StartPause();
    } else if (word == "page:pause-key") {
        if (Paused()) {
            EndPause();
        } else {
            StartPause();
        }
    } else if (word == "page:click" && Paused()) {
        EndPause();
    } else if (word == "page:resize") {
        LayOutView();
    }
    return true;
}

// The keystroke of a key's name ("U+XXXX", "code:X"); false for none.
bool KeystrokeOf(const std::string& word, uint8_t& ch, uint8_t& scan) {
    ch = scan = 0;
    if (word.rfind("U+", 0) == 0) {
        const uint32_t code = static_cast<uint32_t>(std::strtoul(word.c_str() + 2, nullptr, 16));
        ch = UnicodeToCp437(code);
        return ch != 0;
    }
    if (word.rfind("code:", 0) != 0) return false;
    // The page sends keypad codes only with Num Lock off.
    const std::string_view code = std::string_view(word).substr(5);
    return FixedKeystroke(code, ch, scan) || KeypadCursorKeystroke(code, ch, scan);
}

void TakeKey(const std::string& word) {
    uint8_t ch = 0, scan = 0;
    if (ReplayViewerOn()) {
        if (KeystrokeOf(word, ch, scan)) ReplayControl(ReplayCommandOfKey(ch, scan));
        return;
    }
    if (Paused()) {
        EndPause();  // the key that ends a pause goes no further
        return;
    }
    if (KeystrokeOf(word, ch, scan)) EnqueueKeystroke(ch, scan);
}

}  // namespace

// --- The pacing machine's hooks ----------------------------------------------

int64_t HostWallUs() { return static_cast<int64_t>(WebNowMs() * 1000.0); }

// The page draws meanwhile. Its recording requests wake the wait without a
// key, so the events are looked at after every wait.
bool HostWaitForEvent(int64_t untilWallUs) {
    if (OnlyAKeyEndsTheWait()) NoteReplayOver();
    const int32_t ms = WaitMs(untilWallUs);
    // A wait whose time has come waits for nothing: the page yields then only
    // when the run has gone on too long, since each yield costs a timer (4 ms
    // once the page's timers nest), which a fast replay cannot spare.
    if (ms == 0 && !HostMustYield()) return true;
    WebWaitMs(static_cast<double>(ms));
    gLastYieldUs = HostWallUs();
    return true;
}

bool HostTakeEvent() {
    char name[32];
    if (WebTakeKey(name, sizeof name) <= 0) {
        TakeRecordingRequest();
        return false;
    }
    const std::string word(name);
    if (!TakePageEvent(word) && !TakePadEvent(word)) TakeKey(word);
    return true;
}

// Only the rows that changed since the picture last shown go to the canvas:
// each picture put on it costs the browser in proportion to its size.
void HostShow() {
    if (Paused() && !ReplayViewerOn()) {  // a replay's pause leaves the picture as it is
        ShowPaused();
        return;
    }
    uint32_t palette[16];
    CanvasPalette(palette);
    const uint8_t* src = ScreenPixels();
    int first = 0, last = ScreenHeight - 1;
    int left = 0, right = ScreenWidth - 1;
    TakeDrawnRows(first, last);
    if (!gShownValid || std::memcmp(palette, gShownPalette, sizeof palette) != 0) {
        first = 0;
        last = ScreenHeight - 1;
        gShownPixels.assign(src, src + static_cast<size_t>(ScreenWidth) * ScreenHeight);
        std::memcpy(gShownPalette, palette, sizeof palette);
        gShownValid = true;
    } else {
        // Rows drawn on to the same pixels are no change.
        const auto same = [&](int y) {
            const size_t at = static_cast<size_t>(y) * ScreenWidth;
            return std::memcmp(src + at, &gShownPixels[at], ScreenWidth) == 0;
        };
        while (first <= last && same(first)) ++first;
        while (last >= first && same(last)) --last;
        if (first > last) return;
        // The columns that changed, for the view (the 640 x 480 canvas takes
        // whole rows).
        left = ScreenWidth;
        right = -1;
        for (int y = first; y <= last; ++y) {
            const size_t at = static_cast<size_t>(y) * ScreenWidth;
            int a, b;
            if (!ChangedColumns(src + at, &gShownPixels[at], a, b)) continue;
            left = std::min(left, a);
            right = std::max(right, b);
        }
        const size_t from = static_cast<size_t>(first) * ScreenWidth;
        const size_t to = static_cast<size_t>(last + 1) * ScreenWidth;
        std::memcpy(&gShownPixels[from], src + from, to - from);
    }
    const size_t from = static_cast<size_t>(first) * ScreenWidth;
    const size_t to = static_cast<size_t>(last + 1) * ScreenWidth;
    for (size_t i = from; i < to; ++i) gRgb[i] = palette[src[i] & 15];
    WebShowPicture(gRgb.data(), first, last);
    ShowView({left, first, right, last});
}

bool HostTone(int64_t us, uint16_t hz) {
    int quiet = 1;
    const double now = WebAudioNow(hz, &quiet);
    if (now < 0) return false;
    WebSetTone(static_cast<double>(PlaceTone(us, hz, static_cast<int64_t>(now), quiet != 0)), hz);
    return true;
}

void HostPullTones(int64_t shiftTicks) {
    WebPullTones(static_cast<double>(shiftTicks), static_cast<double>(2 * kPageToneClock.buffer));
}

void HostPauseSound(bool on) { WebShowPaused(on && !ReplayViewerOn() ? 1 : 0, on ? 1 : 0); }

bool HostQuietAudio(bool) { return WebQuietAudio() != 0; }

void HostLongWait() { KeepScoreTable(); }

bool HostMustYield() { return HostWallUs() - gLastYieldUs > kLongestRunUs; }

// --- The seam ----------------------------------------------------------------

void StartWebBackend(const std::string& scoreTable) {
    WebSetKeyCodes(FixedKeyCodes().c_str(), KeypadCursorCodes().c_str());
    StartWebGamepads();
    SetToneClock(kPageToneClock);
    LayOutView();
    KeepScoreTableAt(scoreTable);
    gLastYieldUs = HostWallUs();
}

bool BackendOpenDisplay(CountedString&) {
    BackendWakeUs = INT64_MAX;  // no pacing on the text screen
    return true;
}

void BackendOpenWindow() { StartPacing(); }

void BackendCloseWindow() { StopPacing(); }

void BackendHalt(int code) {
    // The program's own end in a replay: its last screen stays, paused.
    if (ReplayViewerOn() && Pacing()) HoldReplayEnd();
    std::fflush(stdout);
    // A turn still held is let go, or the other tabs could never save again.
    WebEndTurn();
    if (Replaying()) PresentIfChanged();  // the replay's last screen stays in the page
    KeepScoreTable();
    WebEnded(code);
    std::exit(code);
}

// --- The replay's viewer ---------------------------------------------------------

void HostLeaveReplay() { WebLeaveReplay(); }

// Whenever it changed, and 10 times a second while it plays.
void HostReplayStatus(const ReplayStatus& s) {
    WebReplayStatus(static_cast<double>(s.positionMs), static_cast<double>(s.lengthMs),
                    s.lengthKnown ? 1 : 0, s.rateNum, s.rateDen, s.paused ? 1 : 0, s.ended ? 1 : 0);
    // Once at each end, the page says so (and offers Play).
    static bool told = false;
    if (s.ended && !told) WebReplayOver();
    told = s.ended;
}
