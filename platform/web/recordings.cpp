// Recordings in the page: the session recorded from its start as the
// window's --record writes it, saved as a download when the page asks; a file
// opened in the page judged by the programs' own reader, to replay once the
// page starts anew.
#include <cstdio>
#include <string>

#include "platform/clock.h"
#include "platform/pacing.h"
#include "platform/recording.h"
#include "platform/session.h"
#include "platform/web/page_calls.h"
#include "platform/web/web.h"
#include "platform/web/web_parts.h"

namespace {

constexpr const char* kSessionFile = "/tmp/fourfall-session.rec";
constexpr const char* kOpenedFile = "/tmp/fourfall-opened.rec";  // a file to judge
bool gRecording = false;
std::string gNotRecordedWhy;
bool gToldReplayOver = false;

// The session so far, ended by a close at this virtual time; the session
// goes on. Its replay ends on the screen shown now.
bool SessionSoFar(std::string& text) {
    if (!gRecording) {
        WebRecordingRefused(("This session is not recorded: " + gNotRecordedWhy).c_str());
        return false;
    }
    std::FILE* file = std::fopen(kSessionFile, "rb");
    if (file) {
        char piece[65536];
        size_t n;
        while ((n = std::fread(piece, 1, sizeof piece, file)) > 0) text.append(piece, n);
        std::fclose(file);
    }
    if (text.empty()) {
        WebRecordingRefused("The session's recording could not be read.");
        return false;
    }
    text += "close " + FormatRecordedTime(VirtualUs()) + "\n";
    PresentIfChanged();
    return true;
}

void SaveRecording() {
    std::string text;
    if (SessionSoFar(text)) WebDownload(text.data(), static_cast<int>(text.size()));
}

// The same, as a link the page makes (page/share.js).
void ShareRecording() {
    std::string text;
    if (SessionSoFar(text)) WebShare(text.data(), static_cast<int>(text.size()));
}

// A file opened in the page comes from anyone: the programs' own file
// reader judges it, its size first, and one it takes replays once the page
// starts anew. The page reads no more of a file than one byte past the
// reader's limit. Its message names the file as the page knows it.
void OpenRecording() {
    char name[256];
    WebTakeOpened(kOpenedFile, name, sizeof name);
    Recording recording;
    std::string error;
    const bool taken = LoadRecording(kOpenedFile, recording, error);
    std::remove(kOpenedFile);
    if (taken) {
        WebReplayAnew();
        return;
    }
    const std::string path = kOpenedFile;
    if (error.rfind(path, 0) == 0) error = PrintableExcerpt(name, 0) + error.substr(path.size());
    WebRecordingRefused(error.c_str());
}

}  // namespace

// A save asked for while input is held is made when the held input enters,
// as the window's close is.
void TakeRecordingRequest() {
    const int asked = WebRecordingRequest();
    if (asked == -2) HoldOrRun(SaveRecording, false);
    if (asked == -3) HoldOrRun(ShareRecording, false);
    if (asked >= 0) OpenRecording();
}

void NoteReplayOver() {
    if (!Replaying() || gToldReplayOver || NextReplayUs() != INT64_MAX) return;
    gToldReplayOver = true;
    PresentIfChanged();
    WebReplayOver();
}

void StartPageRecordings(bool replaying, const std::string& scoreTable, int64_t days,
                         int64_t todUs) {
    WebRecordingLimit(static_cast<double>(kRecordingLimits.bytes));
    if (replaying) {
        gNotRecordedWhy = "a replay is not recorded.";
        return;
    }
    std::string error;
    gRecording = StartRecordedSession(days, todUs, scoreTable, kSessionFile, true, error);
    if (!gRecording) gNotRecordedWhy = error;
}
