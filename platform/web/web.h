// The web backend's own calls, for its main.
#pragma once

#include <string>

// Holds the virtual clock to the page's wall clock from now on; the file
// scoreTable is written to IndexedDB whenever it changed before a wait.
void StartWebBackend(const std::string& scoreTable);
