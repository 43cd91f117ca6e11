// The web backend's parts, as they call on one another: the seam's calls and
// the pacing machine's hooks (backend.cpp), the recordings (recordings.cpp),
// the score table's storage (storage.cpp) and the gamepads (gamepads.cpp).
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

// --- gamepads.cpp
// Gives the page the shared repeat's timings and the triggers' travel.
void StartWebGamepads();
// One of the page's gamepad entries ("pad:press:PAD:BUTTON",
// "pad:release:PAD:BUTTON", "pad:gone:PAD", "pad:repeat:HOLD"), typed as the
// window types its gamepads' presses; false for any other entry.
bool TakePadEvent(const std::string& word);
// At a writer's turn's end: the name of the record it put in is kept in the
// page, for the name button.
void KeepPadName();
