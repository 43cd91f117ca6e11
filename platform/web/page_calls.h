// The page's side of the web backend: every call into the page's scripts
// (page_calls.cpp). Each returns at once unless it says it waits.
#pragma once

#include <cstdint>

extern "C" {
// --- The clocks and the waits
double WebNowMs();
// Waits up to ms (negative: no limit) for a key; returns at once when one waits.
void WebWaitMs(double ms);
// The next entry of the page's queue into buf: "U+XXXX" for a character,
// "code:X" for a key by its code, "page:..." for one of the page's events;
// 0 when none waits.
int WebTakeKey(char* buf, int size);
// The codes of the keys the page takes by code (platform/key_names.h).
void WebSetKeyCodes(const char* fixed, const char* keypad);

// --- The picture: rows first..last (RGBA, 640 a row) onto the canvas.
void WebShowPicture(const uint32_t* rgba, int first, int last);
// The view's size in device pixels, the stage's rectangle in it (the
// picture's part of the page: left, top, width, height), and whether it
// scales by whole numbers only.
void WebViewSize(int* size);
// The view's pixels (RGBA, w x h) in the rectangle x0..x1, y0..y1 onto its
// canvas.
void WebShowView(const uint32_t* rgba, int w, int h, int x0, int y0, int x1, int y1);
// The pause as the page knows it (marked: the picture shows it, which a
// replay's does not); the speaker is silent through it (silent).
void WebShowPaused(int marked, int silent);

// --- The speaker (page/sound.js)
// The audio clock's now in microseconds, the audio made first for a tone
// (hz not 0); -1 when there is none. quiet: silent with no change to come.
double WebAudioNow(int hz, int* quiet);
// The speaker changes to hz at audio time us.
void WebSetTone(double us, int hz);
// The changes still to come us earlier, none sooner than soonestUs from now.
void WebPullTones(double us, double soonestUs);
// Suspends the audio once every change has sounded; false while some play.
int WebQuietAudio();

// --- The score table (page/storage.js)
void WebSaveFiles();
void WebBeginTurn();
void WebEndTurn();

// --- Recordings (page/recording.js)
// What the page asks of them since the last look: -1 nothing, -2 a save,
// -3 a link to the session so far (page/share.js), else the size of the file
// opened for a replay.
int WebRecordingRequest();
void WebTakeOpened(const char* path, char* name, int nameSize);
void WebReplayAnew();
void WebRecordingRefused(const char* why);
void WebDownload(const char* text, int size);
void WebShare(const char* text, int size);
void WebReplayOver();
// A replay's status, for the page's controls (Fourfall.replayStatus, when the
// page has it).
void WebReplayStatus(double positionMs, double lengthMs, int lengthKnown, int rateNum, int rateDen,
                     int paused, int ended);
// The replay is left: Fourfall.leaveReplay, else the page's Play.
void WebLeaveReplay();
// The stack's top at the program's start, for RestartProgram.
void WebKeepStackTop();
// Drops the program's saved stack (Asyncify's) and calls the entry
// FourfallRestart anew from the page's own loop: the replay starts over in
// the same page. The call unwinds the program and never comes back.
void WebRestartProgram();
void WebRecordingLimit(double bytes);

// --- The start (main.cpp)
int WebStartParameter(char* buf, int size);
void WebLocalTime(int32_t* date, double* todUs);
void WebMountFiles(const char* folder);
void WebRefuse(const char* message);
// Until a replay link opened with the page is inflated (page/share.js).
void WebAwaitLink();
int WebPendingReplaySize();
// Whether the recording waiting came in a link, and that link's refusal.
int WebPendingFromLink();
void WebLinkRefused(const char* why);
void WebTakePendingReplay(char* buf, int size);
void WebReplayStarted();

// --- Gamepads (page/gamepad.js)
// The repeat's timings, the poll's and the triggers' travel.
void WebPadRules(int delayMs, int intervalMs, int pollMs, double press, double release);
// The held direction's repeats from now, as "pad:repeat:HOLD"; none for -1.
void WebPadRepeat(int hold);
// The name the name button types, as UTF-8 ("" when none is kept).
void WebPadName(char* buf, int size);
void WebKeepPadName(const char* name);

void WebEnded(int code);
}
