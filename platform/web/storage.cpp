// The score table in the browser's store (IndexedDB), kept by the page's
// storage.js, and what the file service needs of emscripten's libc.
#include <sys/stat.h>
#include <unistd.h>
// emscripten's sys/random.h needs size_t before it.
#include <sys/random.h>

#include <cstdint>
#include <string>

#include "platform/backend.h"
#include "platform/recording.h"
#include "platform/web/page_calls.h"
#include "platform/web/web_parts.h"

namespace {

// The score table, and its file as last written to IndexedDB.
std::string gScoreTable;
int64_t gSavedMtime = -1;
int64_t gSavedSize = -1;

}  // namespace

void KeepScoreTableAt(const std::string& scoreTable) { gScoreTable = scoreTable; }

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

// The writers' turns at the score table, kept by the page's store. A
// replay's table is the page's own, in memory: no other tab writes it.
void BackendWriterTurnBegins() {
    if (!Replaying()) WebBeginTurn();
}
void BackendWriterTurnEnds() {
    KeepPadName();
    WebEndTurn();
}

// emscripten 3.1.6 declares getrandom (the file service names its saves with
// it) but has only getentropy, which takes at most 256 bytes.
extern "C" ssize_t getrandom(void* buffer, size_t size, unsigned) {
    if (size > 256 || getentropy(buffer, size) != 0) return -1;
    return static_cast<ssize_t>(size);
}
