/*
 * Sets the clock's start and the text mode, then begins a recording or a replay on top of them. A
 * replay run again needs ResetServices first, which rewinds its keys, and then
 * RestartReplaySession, which lays the table down and sets the start again.
 */
#include "session.h"

#include <utility>

#include "clock.h"
#include "console.h"
#include "files.h"
#include "graphics.h"
#include "keyboard.h"
#include "random.h"
#include "speaker.h"

void StartSession(int64_t days, int64_t todUs, uint16_t textMode) {
    SetStartDateTime(days, todUs);
    SetStartupTextMode(textMode);
}

bool StartRecordedSession(int64_t days, int64_t todUs, const std::string& tableName,
                          const std::string& path, bool overwrite, std::string& error) {
    StartSession(days, todUs);
    Recording start;
    start.startDays = days;
    start.startTodUs = todUs;
    // The table must be in start before StartRecording gets it; if reading it fails, no recording
    // begins.
    return ReadTableForRecording(tableName, start, error) &&
           StartRecording(path, overwrite, start, error);
}

void StartReplaySession(Recording&& r) {
    // The start is read from r before r is moved away.
    StartSession(r.startDays, r.startTodUs);
    StartReplay(std::move(r));
}

bool StartReplayInFolder(const char* program, Recording&& r, const std::string& tableName,
                         const std::string& keepAs, std::string& error) {
    if (!EnterReplayFolder(program, r, tableName, keepAs, error)) return false;
    StartReplaySession(std::move(r));
    return true;
}

void ResetServices() {
    ResetClock();
    ResetKeyboard();
    ResetRandom();
    ResetGraphics();
    ResetSpeaker();
    ResetFiles();
    RewindReplay();
}

bool RestartReplaySession(const std::string& folder, const std::string& tableName,
                          std::string& error) {
    // The replay still holds its recording, so StartReplay is not called again.
    const Recording& r = ReplayedRecording();
    if (!LayRecordedTableAgain(folder, r, tableName, error)) return false;
    StartSession(r.startDays, r.startTodUs);
    return true;
}
