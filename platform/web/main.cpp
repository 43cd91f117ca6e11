// fourfall in a web page: the start time from the page's address or the
// browser's clock, the score table in IndexedDB.
#include <emscripten.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "frame/frame.h"
#include "platform/calendar.h"
#include "platform/recording.h"
#include "platform/replay_viewer.h"
#include "platform/session.h"
#include "platform/web/page_calls.h"
#include "platform/web/web.h"

namespace {

constexpr const char* kPageReplayFolder = "/fourfall-replay";

// The replay's own folder, in the page's memory, which goes with the page;
// the recorded table goes in as in fourfall-headless's (LayRecordedTable).
// Not EnterReplayFolder: the copy and removal it makes when the run ends
// would double the program's size in the page.
bool EnterPageReplayFolder(const Recording& r, std::string& error) {
    const char* folder = kPageReplayFolder;
    if (mkdir(folder, 0700) != 0 || chdir(folder) != 0) {
        error = std::string("cannot make a folder for the replay: ") + std::strerror(errno);
        return false;
    }
    int err = 0;
    if (LayRecordedTable(r, ScoreTableName(), err)) return true;
    error = r.tableUnusable
                ? std::string("cannot lay down the recorded table: ") + std::strerror(err)
                : "cannot lay down the recorded table";
    return false;
}

// A recording opened in the page replays as fourfall --replay plays it: from
// its start, on its own table in a folder of its own, leaving the player's
// alone. 1 when it replays, 0 when none waits, -1 when it is refused. A
// link that is refused is told as an opened file's refusal is, and the
// player's own game starts.
int EnterPageReplay() {
    WebAwaitLink();
    const int size = WebPendingReplaySize();
    if (size < 0) return 0;
    const bool fromLink = WebPendingFromLink() != 0;
    std::string text(static_cast<size_t>(size), '\0');
    WebTakePendingReplay(text.data(), size);
    Recording recording;
    std::string error;
    const bool parsed = ParseRecording(text, recording, error);
    if (!parsed && fromLink) {
        // As the programs' --replay words it: "replay link line N: ...".
        WebLinkRefused(
            ((error.rfind("line ", 0) == 0 ? "replay link " : "replay link: ") + error).c_str());
        return 0;
    }
    if (!parsed || !EnterPageReplayFolder(recording, error)) {
        WebRefuse(("The recording cannot be replayed: " + error).c_str());
        return -1;
    }
    StartReplaySession(std::move(recording));
    StartReplayViewer();
    WebReplayStarted();
    return 1;
}

}  // namespace

// A replay's seek back: the program anew, every module reset, on the
// recorded table laid down again in the replay's folder.
void HostRestartProgram() { WebRestartProgram(); }

extern "C" EMSCRIPTEN_KEEPALIVE void FourfallRestart() {
    ResetFourfall();
    std::string error;
    if (!RestartReplaySession(kPageReplayFolder, ScoreTableName(), error)) {
        WebRefuse(("The replay cannot start again: " + error).c_str());
        return;
    }
    ReplayRestarted();
    FourfallMain();
}

int main() {
    WebKeepStackTop();
    char start[64];
    int64_t days = 0, todUs = 0;
    if (!WebStartParameter(start, sizeof start) ||
        (start[0] &&
         !(ParseDateTime(start, 2, days, todUs) && days >= DaysFromCivil(1980, 1, 1)))) {
        WebRefuse("The start parameter takes the form YYYY-MM-DD HH:MM:SS.hh, from 1980 on.");
        return 64;
    }
    if (!start[0]) {
        int32_t date[3];
        double tod = 0;
        WebLocalTime(date, &tod);
        days =
            DaysFromCivil(date[0], static_cast<unsigned>(date[1]), static_cast<unsigned>(date[2]));
        todUs = static_cast<int64_t>(tod);
    }
    WebMountFiles("/fourfall");
    if (chdir("/fourfall") != 0) return 1;
    StartSession(days, todUs);
    const int replay = EnterPageReplay();
    if (replay < 0) return 64;
    // A replay leaves the player's table in IndexedDB alone.
    StartPageRecordings(replay > 0, ScoreTableName(), days, todUs);
    StartWebBackend(replay > 0 ? "" : ScoreTableName());
    FourfallMain();
}
