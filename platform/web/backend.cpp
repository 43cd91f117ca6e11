// The web backend (emscripten's html5.h and EM_JS, built with Asyncify). The
// virtual clock is held to the wall clock as in the window. Every wait (for a
// key, for a picture's time, through idle passes) awaits a promise that a key
// or a timeout resolves, so the browser runs its own loop meanwhile and no
// timer runs while the program waits for a key. The page (shell.html) keeps
// the keys in a queue of names and wakes the wait.
#include "platform/backend.h"

#include <emscripten.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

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
#include "platform/idle_run.h"
#include "platform/key_names.h"
#include "platform/keyboard.h"
#include "platform/presenter.h"
#include "platform/recording.h"
#include "platform/web/web.h"

// The page's side. Each returns at once unless it says it waits.
// clang-format off
EM_JS(double, WebNowMs, (), { return performance.now(); });

// Waits up to ms (negative: no limit) for a key; returns at once when one waits.
EM_ASYNC_JS(void, WebWaitMs, (double ms), {
    const page = Module.fourfallPage;
    if (page.keys.length) return;
    await new Promise(resolve => {
        let timer = 0;
        page.wake = () => { page.wake = null; if (timer) clearTimeout(timer); resolve(); };
        if (ms >= 0) timer = setTimeout(page.wake, ms);
    });
});

// The next entry of the page's queue into buf: "U+XXXX" for a character,
// "code:X" for a key by its code, "page:..." for one of the page's events;
// 0 when none waits.
EM_JS(int, WebTakeKey, (char* buf, int size), {
    const page = Module.fourfallPage;
    if (!page.keys.length) return 0;
    const name = page.keys.shift();
    stringToUTF8(name, buf, size);
    return lengthBytesUTF8(name);
});

// Rows first..last of the picture (RGBA, 640 a row) onto the canvas.
EM_JS(void, WebShowPicture, (const uint8_t* rgba, int first, int last), {
    const row = 640 * 4;
    Module.fourfallPage.show(HEAPU8.subarray(rgba + first * row, rgba + (last + 1) * row), first,
                             last);
});

EM_JS(void, WebSound, (double us, double wallUs, int hz), {
    Module.fourfallPage.sound(us, wallUs, hz);
});

// Writes the folder's files to IndexedDB and waits until they are there; for
// a browser whose tabs take no turns (no Web Locks), as the table changed.
EM_ASYNC_JS(void, WebSaveFiles, (), {
    const storage = Module.fourfallPage.storage;
    if (storage.refused || storage.takesTurns()) return;
    storage.stamp();
    await new Promise(resolve => FS.syncfs(false, err => {
        if (err) console.warn("fourfall: the score table could not be kept: " + err);
        resolve();
    }));
    storage.keep();
});

// A save's turn (storage.js holds the lock): the folder is read again from
// IndexedDB, so that the file service merges its record with what the other
// tabs saved. Its fsyncs write the folder back within the turn.
EM_ASYNC_JS(void, WebBeginTurn, (), {
    const storage = Module.fourfallPage.storage;
    if (!storage.takesTurns() || storage.holding()) return;
    await storage.lock();
    await new Promise(resolve => FS.syncfs(true, err => {
        if (err) console.warn("fourfall: the stored score table could not be read: " + err);
        resolve();
    }));
});

// The turn's end: the folder is written to IndexedDB, then the lock let go.
EM_ASYNC_JS(void, WebEndTurn, (), {
    const storage = Module.fourfallPage.storage;
    if (!storage.holding()) return;
    storage.stamp();
    await new Promise(resolve => FS.syncfs(false, err => {
        if (err) console.warn("fourfall: the score table could not be kept: " + err);
        resolve();
    }));
    storage.keep();
    storage.unlock();
});

EM_JS(void, WebEnded, (int code), { Module.fourfallPage.ended(code); });

// The codes of the keys the page takes by code (platform/key_names.h).
EM_JS(void, WebSetKeyCodes, (const char* fixed, const char* keypad), {
    const page = Module.fourfallPage;
    for (const code of UTF8ToString(fixed).split(" ")) page.fixedCodes.add(code);
    for (const code of UTF8ToString(keypad).split(" ")) page.keypadCodes.add(code);
});
// Recordings (page/recording.js). What the page asks of them since the last
// look: -1 nothing, -2 a save, else the size of the file opened for a replay.
EM_JS(int, WebRecordingRequest, (), {
    const recordings = Module.fourfallPage.recordings;
    const asked = recordings.request;
    recordings.request = null;
    if (!asked) return -1;
    if (asked === "save") return -2;
    recordings.opened = asked;
    return asked.bytes.length;
});

// The opened file's bytes into the file at path, its name into name.
EM_JS(void, WebTakeOpened, (const char* path, char* name, int nameSize), {
    const opened = Module.fourfallPage.recordings.opened;
    FS.writeFile(UTF8ToString(path), opened.bytes);
    stringToUTF8(opened.name, name, nameSize);
});

// The opened file replays once the page has started anew.
EM_JS(void, WebReplayAnew, (), { Module.fourfallPage.recordings.replayAnew(); });

EM_JS(void, WebRecordingRefused, (const char* why), {
    Module.fourfallPage.recordings.note(UTF8ToString(why));
});

EM_JS(void, WebDownload, (const char* text, int size), {
    Module.fourfallPage.recordings.download(HEAPU8.slice(text, text + size));
});

// The replay's keys are over: the page says so and offers to play.
EM_JS(void, WebReplayOver, (), { Module.fourfallPage.recordings.over(); });
// The pause as the page knows it; the speaker is silent through it.
EM_JS(void, WebShowPaused, (int on), {
    const page = Module.fourfallPage;
    page.paused = !!on;
    if (page.pauseSound) page.pauseSound(!!on);
});
// clang-format on

namespace {

// Outside idle passes the program wakes the backend once a frame of virtual
// time; falling behind by more than kMaxLagUs, the lag is forgotten instead
// of caught up.
constexpr int64_t kFrameUs = 16667;
constexpr int64_t kMaxLagUs = 100000;
// Running without a wait this long, the program lets the page draw and take input.
constexpr int64_t kLongestRunUs = 50000;

bool gPacing = false;
int64_t gOffsetUs = 0;  // virtual time = wall time + offset
uint64_t gShownVersion = ~0ull;
bool gKeyTaken = false;  // a key entered the queue since the last picture
int64_t gLastYieldUs = 0;
// The picture as last put on the canvas, to find the rows that changed.
std::vector<uint8_t> gShownPixels;
uint32_t gShownPalette[16];
bool gShownValid = false;
std::vector<uint8_t> gRgba(static_cast<size_t>(ScreenWidth) * ScreenHeight * 4);

// The score table, and its file as last written to IndexedDB.
std::string gScoreTable;
int64_t gSavedMtime = -1;
int64_t gSavedSize = -1;

// While the program idles (BackendIdle) keys are held back: they enter the
// queue when the program reaches gHeldUs, the end of the last idle pass before
// they came, as in the window.
struct HeldKey {
    uint8_t ch;
    uint8_t scan;
};
bool gIdling = false;
IdleRun gIdle;
std::vector<HeldKey> gHeldKeys;
int64_t gHeldUs = INT64_MAX;

// The session as the window's --record writes it, in the page's memory; a
// save asked for while input is held is made with it.
constexpr const char* kSessionFile = "/tmp/fourfall-session.rec";
constexpr const char* kOpenedFile = "/tmp/fourfall-opened.rec";  // a file to judge
bool gRecording = false;
std::string gNotRecordedWhy;
bool gHeldSave = false;
bool gToldReplayOver = false;
// The Pause key, a hidden page or the page losing focus pause the program
// in the backend until a key, a click or a tap (WaitWhilePaused). The page
// puts its events in the key queue ("page:..."), so they come in order with
// the keys.
bool gPaused = false;
int64_t gPausedAtUs = 0;  // wall time at which the pause began
uint16_t gSpeakerHz = 0;  // the speaker as the program left it
std::vector<uint32_t> gPausedRgb;

int64_t WallUs() { return static_cast<int64_t>(WebNowMs() * 1000.0); }
int64_t WallVirtualUs() { return WallUs() + gOffsetUs; }

// Awaits a key or ms (negative: no limit); the page draws meanwhile.
void Wait(int64_t ms) {
    WebWaitMs(static_cast<double>(ms));
    gLastYieldUs = WallUs();
}

int64_t MsUntil(int64_t v) {
    return std::clamp<int64_t>((v - WallVirtualUs() + 999) / 1000, 0, 1000000);
}

// The picture dimmed, with the pause's box over it, into gRgba: drawn into a
// copy, never into the program's picture.
void PresentPaused() {
    uint32_t palette[16];
    ScreenPalette(palette);
    const uint8_t* src = ScreenPixels();
    const size_t n = static_cast<size_t>(ScreenWidth) * ScreenHeight;
    gPausedRgb.resize(n);
    for (size_t i = 0; i < n; ++i) gPausedRgb[i] = palette[src[i] & 15];
    MarkPaused(gPausedRgb.data());
    for (size_t i = 0; i < n; ++i) {
        gRgba[i * 4] = static_cast<uint8_t>(gPausedRgb[i] >> 16);
        gRgba[i * 4 + 1] = static_cast<uint8_t>(gPausedRgb[i] >> 8);
        gRgba[i * 4 + 2] = static_cast<uint8_t>(gPausedRgb[i]);
        gRgba[i * 4 + 3] = 255;
    }
    WebShowPicture(gRgba.data(), 0, ScreenHeight - 1);
    gShownValid = false;  // the picture after the pause is drawn whole
}

// Only the rows that changed since the picture last shown go to the canvas:
// each picture put on it costs the browser in proportion to its size.
void Present() {
    if (gPaused) {
        PresentPaused();
        return;
    }
    uint32_t palette[16];
    ScreenPalette(palette);
    const uint8_t* src = ScreenPixels();
    int first = 0, last = ScreenHeight - 1;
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
        const size_t from = static_cast<size_t>(first) * ScreenWidth;
        const size_t to = static_cast<size_t>(last + 1) * ScreenWidth;
        std::memcpy(&gShownPixels[from], src + from, to - from);
    }
    const size_t end = static_cast<size_t>(last + 1) * ScreenWidth;
    for (size_t i = static_cast<size_t>(first) * ScreenWidth; i < end; ++i) {
        const uint32_t rgb = palette[src[i] & 15];
        gRgba[i * 4] = static_cast<uint8_t>(rgb >> 16);
        gRgba[i * 4 + 1] = static_cast<uint8_t>(rgb >> 8);
        gRgba[i * 4 + 2] = static_cast<uint8_t>(rgb);
        gRgba[i * 4 + 3] = 255;
    }
    WebShowPicture(gRgba.data(), first, last);
}

void PresentIfChanged() {
    if (ScreenVersion() == gShownVersion) return;
    gShownVersion = ScreenVersion();
    Present();
    gKeyTaken = false;
}

// IndexedDB keeps what the file service wrote. Where the tabs take turns,
// each save writes it there at the end of its turn; elsewhere the table is
// written there whenever its file changed since the last time, before the
// program waits.
void KeepScoreTable() {
    struct stat st {};
    if (gScoreTable.empty() || stat(gScoreTable.c_str(), &st) != 0) return;
    const int64_t mtime = static_cast<int64_t>(st.st_mtime) * 1000000000 + st.st_mtim.tv_nsec;
    if (mtime == gSavedMtime && st.st_size == gSavedSize) return;
    gSavedMtime = mtime;
    gSavedSize = st.st_size;
    WebSaveFiles();
}

// A keystroke enters the queue, and the recording with the virtual time at
// which it entered.
void EnterKeystroke(uint8_t ch, uint8_t scan) {
    RecordKey(VirtualUs(), ch, scan);
    PushKeystroke(ch, scan);
    gKeyTaken = true;
}

// While the program idles, or input is already held, input waits for the
// held time (set by the first): true when it must wait.
bool HoldInput() {
    if (!gIdling && gHeldUs == INT64_MAX) return false;
    if (gHeldUs == INT64_MAX) gHeldUs = HeldInputTime(gIdle, WallVirtualUs());
    return true;
}

// A replay's keys come from its recording: the player's are left out.
void EnqueueKeystroke(uint8_t ch, uint8_t scan) {
    if (Replaying()) return;
    if (HoldInput()) {
        gHeldKeys.push_back({ch, scan});
        return;
    }
    EnterKeystroke(ch, scan);
}

void SaveRecording();

void DeliverHeldInput() {
    if (gHeldUs == INT64_MAX || VirtualUs() < gHeldUs || gIdling) return;
    gHeldUs = INT64_MAX;
    for (const HeldKey& k : gHeldKeys) EnterKeystroke(k.ch, k.scan);
    gHeldKeys.clear();
    if (gHeldSave) SaveRecording();
}

// --- Recordings in the page ------------------------------------------------

// The session so far, ended by a close at this virtual time, as a download;
// the session goes on. Its replay ends on the screen shown now.
void SaveRecording() {
    gHeldSave = false;
    if (!gRecording) {
        WebRecordingRefused(("This session is not recorded: " + gNotRecordedWhy).c_str());
        return;
    }
    std::string text;
    std::FILE* file = std::fopen(kSessionFile, "rb");
    if (file) {
        char piece[65536];
        size_t n;
        while ((n = std::fread(piece, 1, sizeof piece, file)) > 0) text.append(piece, n);
        std::fclose(file);
    }
    if (text.empty()) {
        WebRecordingRefused("The session's recording could not be read.");
        return;
    }
    text += "close " + FormatRecordedTime(VirtualUs()) + "\n";
    PresentIfChanged();
    WebDownload(text.data(), static_cast<int>(text.size()));
}

// A save asked for while input is held is made when the held input enters,
// as the window's close is.
void RequestSave() {
    if (HoldInput()) {
        gHeldSave = true;
        return;
    }
    SaveRecording();
}

// A file opened in the page comes from anyone: the programs' own file
// reader judges it, its size first, and one it takes replays once the page
// starts anew. The page reads no more of a file than one byte past the
// reader's limit. Its message names the file as the page knows it.
void OpenRecording() {
    char name[256];
    WebTakeOpened(kOpenedFile, name, sizeof name);
    Recording recording;
    std::string error;
    const bool taken = LoadRecording(kOpenedFile, recording, error);
    std::remove(kOpenedFile);
    if (taken) {
        WebReplayAnew();
        return;
    }
    const std::string path = kOpenedFile;
    if (error.rfind(path, 0) == 0) error = PrintableExcerpt(name, 0) + error.substr(path.size());
    WebRecordingRefused(error.c_str());
}

void TakeRecordingRequest() {
    const int asked = WebRecordingRequest();
    if (asked == -2) RequestSave();
    if (asked >= 0) OpenRecording();
}

// A replay whose keys are over leaves the program waiting where they end, as
// in the window; the page says so once.
void NoteReplayOver() {
    if (!Replaying() || gToldReplayOver || NextReplayUs() != INT64_MAX) return;
    gToldReplayOver = true;
    PresentIfChanged();
    WebReplayOver();
}

// A wait for a key lasts until the next replayed key's time, or has no limit.
int64_t UntilReplayKeyMs() {
    const int64_t next = NextReplayUs();
    return next == INT64_MAX ? -1 : MsUntil(next);
}

void StartPause() {
    if (gPaused || !gPacing) return;
    gPaused = true;
    gPausedAtUs = WallUs();
    WebShowPaused(1);
    gShownVersion = ~0ull;
}

void EndPause() {
    gPaused = false;
    gShownVersion = ~0ull;
}

// One of the page's events: "page:pause" (hidden, or the focus lost),
// "page:pause-key" (the Pause key, which toggles) or "page:click" (a click or
// tap on the page). False for a key.
bool TakePageEvent(const std::string& word) {
    if (word.rfind("page:", 0) != 0) return false;
    if (word == "page:pause") {
        StartPause();
    } else if (word == "page:pause-key") {
        if (gPaused) {
            EndPause();
        } else {
            StartPause();
        }
    } else if (word == "page:click" && gPaused) {
        EndPause();
    }
    return true;
}

// The keys and events the page took since the last look, in order. Those
// after the end of a pause wait for the next look, so that they come at the
// time after the pause.
void TakeQueue() {
    char name[32];
    bool pauseEnded = false;
    while (!pauseEnded && WebTakeKey(name, sizeof name) > 0) {
        const std::string word(name);
        const bool wasPaused = gPaused;
        if (TakePageEvent(word)) {
            pauseEnded = wasPaused && !gPaused;
            continue;
        }
        if (gPaused) {
            EndPause();  // the key that ends a pause goes no further
            pauseEnded = true;
            continue;
        }
        uint8_t ch = 0, scan = 0;
        if (word.rfind("U+", 0) == 0) {
            const uint32_t code = static_cast<uint32_t>(std::strtoul(name + 2, nullptr, 16));
            ch = UnicodeToCp437(code);
            if (ch) EnqueueKeystroke(ch, 0);
        } else if (word.rfind("code:", 0) == 0) {
            // The page sends keypad codes only with Num Lock off.
            const std::string_view code = std::string_view(word).substr(5);
            if (FixedKeystroke(code, ch, scan) || KeypadCursorKeystroke(code, ch, scan))
                EnqueueKeystroke(ch, scan);
        }
    }
    TakeRecordingRequest();
}

// While paused the program waits for a key or a click with no timer; the
// virtual clock stands still: the wall time of the pause is taken out of
// the offset.
void WaitWhilePaused() {
    if (!gPaused) return;
    while (gPaused) {
        PresentIfChanged();
        Wait(-1);
        TakeQueue();
    }
    gOffsetUs -= WallUs() - gPausedAtUs;
    WebShowPaused(0);
    PresentIfChanged();  // the picture as the pause found it
    if (gSpeakerHz)
        WebSound(static_cast<double>(VirtualUs()), static_cast<double>(WallVirtualUs()),
                 gSpeakerHz);
}

void PumpKeys() {
    TakeQueue();
    WaitWhilePaused();
}

// Waits until the wall clock reaches virtual time v, or a key comes, and
// shows the picture.
void ShowOnTime(int64_t v) {
    if (gKeyTaken) PresentIfChanged();
    int64_t wallV = WallVirtualUs();
    while (v > wallV && ((KeyboardIdle() && !gKeyTaken) || v - wallV > 2 * kFrameUs)) {
        Wait(MsUntil(v));
        PumpKeys();
        wallV = WallVirtualUs();
    }
    PresentIfChanged();
}

void ScheduleWake(int64_t from) {
    BackendWakeUs = std::min({from + kFrameUs, gHeldUs, NextReplayUs()});
}

void ForgetLag() {
    const int64_t lag = WallVirtualUs() - VirtualUs();
    if (lag > kMaxLagUs) gOffsetUs -= lag;
}

}  // namespace

// emscripten 3.1.6 declares getrandom (the file service names its saves with
// it) but has only getentropy, which takes at most 256 bytes.
extern "C" ssize_t getrandom(void* buffer, size_t size, unsigned) {
    if (size > 256 || getentropy(buffer, size) != 0) return -1;
    return static_cast<ssize_t>(size);
}

// The limit of a file the page reads for a replay: past it the reader
// refuses it unread.
// clang-format off
EM_JS(void, WebRecordingLimit, (double bytes), { Module.fourfallPage.recordings.limit = bytes; });
// clang-format on

void StartPageRecordings(bool replaying, const std::string& scoreTable, int64_t days,
                         int64_t todUs) {
    WebRecordingLimit(static_cast<double>(kRecordingLimits.bytes));
    if (replaying) {
        gNotRecordedWhy = "a replay is not recorded.";
        return;
    }
    Recording start;
    start.startDays = days;
    start.startTodUs = todUs;
    std::string error;
    gRecording = ReadTableForRecording(scoreTable, start, error) &&
                 StartRecording(kSessionFile, true, start, error);
    if (!gRecording) gNotRecordedWhy = error;
}

void StartWebBackend(const std::string& scoreTable) {
    WebSetKeyCodes(FixedKeyCodes().c_str(), KeypadCursorCodes().c_str());
    gScoreTable = scoreTable;
    gOffsetUs = VirtualUs() - WallUs();
    gLastYieldUs = WallUs();
}

bool BackendOpenDisplay(CountedString&) {
    BackendWakeUs = INT64_MAX;  // no pacing on the text screen
    return true;
}

void BackendOpenWindow() {
    gOffsetUs = VirtualUs() - WallUs();
    gPacing = true;
    gShownVersion = ~0ull;
    PresentIfChanged();
    ScheduleWake(VirtualUs());
}

void BackendCloseWindow() {
    gPacing = false;
    BackendWakeUs = INT64_MAX;
}

void BackendTimePassed() {
    if (!gPacing) {
        BackendWakeUs = INT64_MAX;
        return;
    }
    DeliverHeldInput();
    PumpKeys();
    if (FeedReplay()) BackendHalt(0);
    const int64_t v = VirtualUs();
    int64_t wallV = WallVirtualUs();
    if (wallV - v > kMaxLagUs) {
        gOffsetUs -= wallV - v;
        wallV = v;
    }
    if (gKeyTaken) PresentIfChanged();
    if (ScreenVersion() != gShownVersion || v - wallV > kFrameUs) ShowOnTime(v);
    // A program that keeps running behind the wall clock still lets the page draw.
    if (WallUs() - gLastYieldUs > kLongestRunUs) Wait(0);
    ScheduleWake(v);
}

void BackendWaitForKey() {
    PresentIfChanged();
    KeepScoreTable();
    if (gHeldUs != INT64_MAX) AdvanceVirtualTo(gHeldUs);
    DeliverHeldInput();
    PumpKeys();
    while (KeyboardIdle()) {
        NoteReplayOver();
        Wait(UntilReplayKeyMs());
        if (gPacing) AdvanceVirtualTo(std::min(WallVirtualUs(), NextReplayUs()));
        PumpKeys();
        if (FeedReplay()) BackendHalt(0);
    }
    if (gPacing) ScheduleWake(VirtualUs());
}

// As in the window: the picture is shown at its time, then the page waits
// until the passes are over or a key comes, which is held for its time.
void BackendIdle(int64_t cycles, int64_t cycleUs) {
    if (!gPacing) return;
    ForgetLag();
    gIdling = true;
    gIdle = MakeIdleRun(VirtualUs(), cycles, cycleUs);
    if (gIdle.untilUs == INT64_MAX) KeepScoreTable();
    for (;;) {
        bool waiting = ScreenVersion() != gShownVersion;
        if (waiting && gIdle.fromUs - WallVirtualUs() < 1000) {
            PresentIfChanged();
            waiting = false;
        }
        const int64_t end = std::min(gIdle.untilUs, NextReplayUs());
        const int64_t wake = waiting ? gIdle.fromUs : end;
        if (wake == INT64_MAX) NoteReplayOver();
        Wait(wake == INT64_MAX ? -1 : MsUntil(wake));
        PumpKeys();
        if (gHeldUs != INT64_MAX || WallVirtualUs() >= end) break;
    }
    gIdling = false;
    const int64_t after = gIdle.untilUs == INT64_MAX ? INT64_MAX : gIdle.untilUs + kFrameUs;
    BackendWakeUs = std::min({after, gHeldUs, NextReplayUs()});
}

void BackendSound(int64_t us, uint16_t hz) {
    gSpeakerHz = hz;
    if (gPaused) return;
    WebSound(static_cast<double>(us), static_cast<double>(WallVirtualUs()), hz);
}

// The writers' turns at the score table, kept by the page's store. A
// replay's table is the page's own, in memory: no other tab writes it.
void BackendWriterTurnBegins() {
    if (!Replaying()) WebBeginTurn();
}
void BackendWriterTurnEnds() { WebEndTurn(); }

void BackendHalt(int code) {
    std::fflush(stdout);
    // A turn still held is let go, or the other tabs could never save again.
    WebEndTurn();
    if (Replaying()) PresentIfChanged();  // the replay's last screen stays in the page
    KeepScoreTable();
    WebEnded(code);
    std::exit(code);
}
