// The start of a session, the same in every program: the date and time the
// virtual clock starts at, the text mode the program starts in, and the replay
// or the recording when there is one. Each main calls one of these before the
// program runs.
#pragma once

#include <cstdint>
#include <string>

#include "recording.h"

// A session that starts at days (since 1970-01-01) and todUs (the time of day
// in microseconds) in textMode; the window's is 3.
void StartSession(int64_t days, int64_t todUs, uint16_t textMode = 3);

// The same, recorded to path from its start (StartRecording, which replaces a
// file only when overwrite is set), with the score table tableName as the
// session will find it; false with a reason, and nothing is recorded.
bool StartRecordedSession(int64_t days, int64_t todUs, const std::string& tableName,
                          const std::string& path, bool overwrite, std::string& error);

// Every service as at start-up: the clock, the keyboard queue, the
// generator, the picture, the speaker, the files; a replay's keys from their
// first again. ResetFourfall calls it with the program's own resets.
void ResetServices();

// The replay from its start again in its folder (LayRecordedTableAgain), from
// the recorded date and time; call after ResetFourfall. False with a reason.
bool RestartReplaySession(const std::string& folder, const std::string& tableName,
                          std::string& error);

// A replay of r, which it keeps, in the folder already laid down for it: from
// the recorded date and time, in the window's text mode.
void StartReplaySession(Recording&& r);

// A replay of r in a private folder of its own with the recorded table as
// tableName (EnterReplayFolder, keepAs as there); false with a reason.
bool StartReplayInFolder(const char* program, Recording&& r, const std::string& tableName,
                         const std::string& keepAs, std::string& error);
