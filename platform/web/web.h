// The web backend's own calls, for its main.
#pragma once

#include <cstdint>
#include <string>

// Holds the virtual clock to the page's wall clock from now on; the file
// scoreTable is written to IndexedDB whenever it changed before a wait.
void StartWebBackend(const std::string& scoreTable);

// The page's recordings: unless it replays one, the session is recorded from
// its start (the date and time of day given, the score table as it finds it)
// for the page's "Save recording".
void StartPageRecordings(bool replaying, const std::string& scoreTable, int64_t days,
                         int64_t todUs);
