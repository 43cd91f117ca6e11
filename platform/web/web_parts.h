// The web backend's parts, as they call on one another: the seam's calls and
// the pacing machine's hooks (backend.cpp), the recordings (recordings.cpp)
// and the score table's storage (storage.cpp).
#pragma once

#include <string>

// --- recordings.cpp
// What the page asked of its recordings since the last look: a save, or a
// file opened for a replay.
void TakeRecordingRequest();
// A replay whose keys are over leaves the program waiting where they end;
// the page says so once.
void NoteReplayOver();

// --- storage.cpp
// The table's file, written back to the browser's store whenever it changed
// before a long wait (where the tabs take no turns).
void KeepScoreTableAt(const std::string& scoreTable);
void KeepScoreTable();
