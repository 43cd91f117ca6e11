// Every call of the web backend into the page's scripts (page_calls.h).
#include "platform/web/page_calls.h"

#include <emscripten.h>

// clang-format off
EM_JS(double, WebNowMs, (), { return performance.now(); });

EM_ASYNC_JS(void, WebWaitMsAsync, (double ms), {
    const page = Module.fourfallPage;
    if (page.keys.length) return;
    await new Promise(resolve => {
        let timer = 0;
        page.wake = () => { page.wake = null; if (timer) clearTimeout(timer); resolve(); };
        if (ms >= 0) timer = setTimeout(page.wake, ms);
    });
});

EM_JS(int, WebTakeKey, (char* buf, int size), {
    const page = Module.fourfallPage;
    if (!page.keys.length) return 0;
    const name = page.keys.shift();
    stringToUTF8(name, buf, size);
    return lengthBytesUTF8(name);
});

EM_JS(void, WebSetKeyCodes, (const char* fixed, const char* keypad), {
    const page = Module.fourfallPage;
    for (const code of UTF8ToString(fixed).split(" ")) page.fixedCodes.add(code);
    for (const code of UTF8ToString(keypad).split(" ")) page.keypadCodes.add(code);
});

EM_JS(void, WebShowPicture, (const uint32_t* rgba, int first, int last), {
    const row = 640 * 4;
    Module.fourfallPage.show(HEAPU8.subarray(rgba + first * row, rgba + (last + 1) * row), first,
                             last);
});

EM_JS(void, WebViewSize, (int* size), {
    const v = Module.fourfallPage.viewSize();
    HEAP32.set([v.w, v.h, v.x, v.y, v.sw, v.sh, v.wholeNumbers ? 1 : 0], size >> 2);
});

EM_JS(void, WebShowView, (const uint32_t* rgba, int w, int h, int x0, int y0, int x1, int y1), {
    Module.fourfallPage.showView(new Uint8ClampedArray(HEAPU8.buffer, rgba, w * h * 4), w, h,
                                 x0, y0, x1 - x0 + 1, y1 - y0 + 1);
});

EM_JS(void, WebShowPaused, (int marked, int silent), {
    const page = Module.fourfallPage;
    page.paused = !!marked;
    page.pauseSound(!!silent);
});

EM_JS(double, WebAudioNow, (int hz, int* quiet), {
    const now = Module.fourfallPage.audioNow(hz);
    HEAP32[quiet >> 2] = now.quiet ? 1 : 0;
    return now.us;
});

EM_JS(void, WebSetTone, (double us, int hz), { Module.fourfallPage.setTone(us, hz); });

EM_JS(void, WebPullTones, (double us, double soonestUs), {
    Module.fourfallPage.pullTones(us, soonestUs);
});

EM_JS(int, WebQuietAudio, (), { return Module.fourfallPage.quietAudio() ? 1 : 0; });

// Writes the folder's files to IndexedDB and waits until they are there; for
// a browser whose tabs take no turns (no Web Locks), as the table changed.
EM_ASYNC_JS(void, WebSaveFilesAsync, (), {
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
EM_ASYNC_JS(void, WebBeginTurnAsync, (), {
    const storage = Module.fourfallPage.storage;
    if (!storage.takesTurns() || storage.holding()) return;
    await storage.lock();
    await new Promise(resolve => FS.syncfs(true, err => {
        if (err) console.warn("fourfall: the stored score table could not be read: " + err);
        resolve();
    }));
});

// The turn's end: the folder is written to IndexedDB, then the lock let go.
EM_ASYNC_JS(void, WebEndTurnAsync, (), {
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

EM_JS(int, WebRecordingRequest, (), {
    const recordings = Module.fourfallPage.recordings;
    const asked = recordings.request;
    recordings.request = null;
    if (!asked) return -1;
    if (asked === "save") return -2;
    if (asked === "share") return -3;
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

EM_JS(void, WebShare, (const char* text, int size), {
    Module.fourfallPage.recordings.share(HEAPU8.slice(text, text + size));
});

// The replay's keys are over: the page says so and offers to play.
EM_JS(void, WebReplayOver, (), { Module.fourfallPage.recordings.over(); });

// The limit of a file the page reads for a replay: past it the reader
// refuses it unread.
EM_JS(void, WebRecordingLimit, (double bytes), { Module.fourfallPage.recordings.limit = bytes; });

EM_JS(void, WebEnded, (int code), { Module.fourfallPage.ended(code); });

// The gamepads (page/gamepad.js).
EM_JS(void, WebPadRules, (int delayMs, int intervalMs, int pollMs, double press, double release), {
    Module.fourfallPage.gamepads.rules(delayMs, intervalMs, pollMs, press, release);
});

// The held direction's repeats from now, as "pad:repeat:HOLD"; none for -1.
EM_JS(void, WebPadRepeat, (int hold), { Module.fourfallPage.gamepads.repeat(hold); });

// The name the name button types, as UTF-8 ("" when none is kept).
EM_JS(void, WebPadName, (char* buf, int size), {
    stringToUTF8(Module.fourfallPage.gamepads.name(), buf, size);
});

EM_JS(void, WebKeepPadName, (const char* name), {
    Module.fourfallPage.gamepads.keep(UTF8ToString(name));
});

// The start query parameter into buf ("" when there is none); false when it
// does not fit.
EM_JS(int, WebStartParameter, (char* buf, int size), {
    const value = new URLSearchParams(location.search).get("start") || "";
    if (lengthBytesUTF8(value) + 1 > size) return 0;
    stringToUTF8(value, buf, size);
    return 1;
});

// The browser's local date and time: year, month, day, and the time of day in
// microseconds.
EM_JS(void, WebLocalTime, (int32_t* date, double* todUs), {
    const now = new Date();
    HEAP32[date >> 2] = now.getFullYear();
    HEAP32[(date >> 2) + 1] = now.getMonth() + 1;
    HEAP32[(date >> 2) + 2] = now.getDate();
    HEAPF64[todUs >> 3] = (((now.getHours() * 60 + now.getMinutes()) * 60 + now.getSeconds()) *
                           1000 + now.getMilliseconds()) * 1000;
});

// The score table's folder, kept in IndexedDB, read back before the game
// starts. A browser without IndexedDB, or one that will not open it (a
// private window), has the folder in memory for this visit: the file
// service's fsync writes an IndexedDB folder back, and would fail there.
EM_ASYNC_JS(void, WebMountFilesAsync, (const char* folder), {
    const path = UTF8ToString(folder);
    const storage = Module.fourfallPage.storage;
    const inMemory = () => {
        FS.mount(MEMFS, {}, path);
        storage.refuse();
    };
    FS.mkdir(path);
    if (!storage.present()) return inMemory();
    FS.mount(IDBFS, {}, path);
    storage.folder = path;
    await new Promise(resolve => FS.syncfs(true, err => {
        if (err) {
            console.warn("fourfall: the score table cannot be stored: " + err);
            FS.unmount(path);
            storage.folder = "";
            inMemory();
        }
        resolve();
    }));
});

EM_JS(void, WebRefuse, (const char* message), {
    Module.fourfallPage.refuse(UTF8ToString(message));
});

EM_ASYNC_JS(void, WebAwaitLinkAsync, (), {
    const ready = Module.fourfallPage.recordings.linkReady;
    if (ready) await ready;
});

EM_JS(int, WebPendingFromLink, (), { return Module.fourfallPage.recordings.fromLink ? 1 : 0; });

EM_JS(void, WebLinkRefused, (const char* why), {
    Module.fourfallPage.recordings.linkRefused(UTF8ToString(why));
});

// A recording opened before the page started anew: its size, -1 when none waits.
EM_JS(int, WebPendingReplaySize, (), {
    const bytes = Module.fourfallPage.recordings.pending;
    return bytes ? bytes.length : -1;
});

EM_JS(void, WebTakePendingReplay, (char* buf, int size), {
    const recordings = Module.fourfallPage.recordings;
    HEAPU8.set(recordings.pending.subarray(0, size), buf);
    recordings.replayed = recordings.pending;  // what Share replay shares
    recordings.pending = null;
});

EM_JS(void, WebReplayStarted, (), { Module.fourfallPage.recordings.replaying(); });

EM_JS(void, WebReplayStatus, (double positionMs, double lengthMs, int lengthKnown, int rateNum,
                              int rateDen, int paused, int ended), {
    const page = Module.fourfallPage;
    if (page.replayStatus) {
        page.replayStatus(positionMs, lengthMs, !!lengthKnown, rateNum, rateDen, !!paused,
                          !!ended);
    }
});

EM_JS(void, WebLeaveReplay, (), {
    const page = Module.fourfallPage;
    if (page.leaveReplay) {
        page.leaveReplay();
    } else {
        page.play();
    }
});

EM_JS(void, WebKeepStackTop, (), { Module.fourfallStackTop = stackSave(); });

// The wait never ends: Asyncify unwinds the program into its saved stack,
// which is dropped once the unwinding is over, and the entry runs again on
// the stack's top, as the program first ran. What the dropped frames held
// on the heap stays there: a few small strings at most.
EM_ASYNC_JS(void, WebRestartProgramAsync, (), {
    await new Promise(() => setTimeout(() => {
        runtimeKeepalivePop();
        if (Asyncify.currData) _free(Asyncify.currData);
        Asyncify.currData = null;
        stackRestore(Module.fourfallStackTop);
        Module["_FourfallRestart"]();
    }, 0));
});
// clang-format on

// An EM_ASYNC_JS call is imported under a name of its own, which only its
// own file can call by its C name: the others call these.
void WebWaitMs(double ms) { WebWaitMsAsync(ms); }
void WebSaveFiles() { WebSaveFilesAsync(); }
void WebBeginTurn() { WebBeginTurnAsync(); }
void WebEndTurn() { WebEndTurnAsync(); }
void WebMountFiles(const char* folder) { WebMountFilesAsync(folder); }
void WebAwaitLink() { WebAwaitLinkAsync(); }
void WebRestartProgram() { WebRestartProgramAsync(); }
