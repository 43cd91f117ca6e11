// fourfall: the program in a window.

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>

#include "frame/frame.h"
#include "platform/calendar.h"
#include "platform/command_line.h"
#include "platform/data_folder.h"
#include "platform/recording.h"
#include "platform/replay_link.h"
#include "platform/replay_viewer.h"
#include "platform/session.h"
#include "platform/window/gamepad.h"
#include "platform/window/window.h"
#include "platform/window/window_settings.h"

namespace {

// Joined ahead of the gamepad, window settings and data folder notes; the blank line at its end
// sets it apart from the section that follows.
const char kNotes[] =
    "--record FILE writes the session to FILE as it goes: the date and time at\n"
    "the start, the score table as it was, and every key with its time. It never\n"
    "replaces a FILE that exists unless --overwrite is given. --replay FILE plays\n"
    "a recording back in the window at the pace it was played, on the recorded\n"
    "score table in a private temporary folder, which goes when the replay ends.\n"
    "Your keys control it: Space or Pause pauses and goes on, . (while paused)\n"
    "steps to the next change of the picture, Right and Left seek 10 s on and\n"
    "back, Home and End go to the start and the end, + and - double and halve\n"
    "the speed (x1/4 to x16), Esc or closing the window ends it. At its end it\n"
    "stays on its last screen, paused. On a gamepad: Start pauses, the D-pad's\n"
    "left and right seek, the shoulders change the speed, Back ends it.\n"
    "--replay also takes a replay link from the page in place of FILE: an\n"
    "argument that starts with #replay=, or an http:// or https:// address that\n"
    "holds #replay= (quote it in a shell).\n"
    "fourfall-headless --replay FILE replays it without a window.\n"
    "\n";

// Callers pass 64 when the replay argument cannot be loaded and 1 when a session cannot be started
// or restarted.
[[noreturn]] void Fail(const CommandLine& line, int code, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", line.program, message.c_str());
    std::exit(code);
}

}  // namespace

int main(int argc, char** argv) {
    // Comes before anything here can start a thread: the signals are blocked in the calling
    // thread, and threads created later inherit that mask.
    CloseOnSignals();
    DataFolderChoice dataFolder;
    std::string recordFile, replayFile;
    bool overwrite = false;
    // Builds an option handler that stores the value in the string it was given. The handler holds
    // a reference, so that string must live as long as line's options. It accepts any value; the
    // checks come after parsing.
    auto file = [](std::string& to) {
        return [&to](const std::string& value, std::string&) {
            to = value;
            return true;
        };
    };
    // A named string, so that the pointer from notes.c_str() below stays valid until main ends.
    const std::string notes =
        std::string(kNotes) + GamepadNotes + WindowSettingsNotes + "\n" + DataFolderNotes;
    CommandLine line{"fourfall",
                     "Fourfall, the falling-block puzzle game, in a window.",
                     notes.c_str(),
                     {
                         {"--record", "FILE", "record the session to FILE", file(recordFile)},
                         {"--overwrite", nullptr, "with --record: replace FILE if it exists",
                          [&](const std::string&, std::string&) {
                              overwrite = true;
                              return true;
                          }},
                         {"--replay", "FILE", "play the recording in FILE (or a replay link) back",
                          file(replayFile)},
                     }};
    // The handlers must be in line.options before ReadCommandLine runs; dataFolder and given are
    // read only after it.
    for (CommandOption& o : DataFolderOptions(dataFolder)) line.options.push_back(std::move(o));
    WindowSettingsGiven given;
    for (CommandOption& o : WindowSettingsOptions(given)) line.options.push_back(std::move(o));
    ReadCommandLine(line, argc, argv);
    // An empty name stands for an option that was not given, here and in the checks below.
    if (!recordFile.empty() && !replayFile.empty())
        CommandLineError(line, "give --record or --replay, not both");
    if (overwrite && recordFile.empty()) CommandLineError(line, "--overwrite goes with --record");
    if (!replayFile.empty() && dataFolder.kind != DataFolderChoice::Current)
        CommandLineError(line, "--replay takes its score table from the recording");

    UseWindowSettings(line.program, given);

    Recording recording;
    std::string error;
    // A replay that cannot be loaded ends the run here, before a data folder is entered or a
    // session started.
    if (!replayFile.empty() && !LoadRecordingOrLink(replayFile, recording, error))
        Fail(line, 64, error);
    // The recording goes where the run started, not into the data folder.
    if (dataFolder.kind != DataFolderChoice::Current) AnchorToCurrentFolder(recordFile);
    EnterDataFolderOrExit(line.program, dataFolder);

    // The virtual clock starts at the local date and time of day.
    std::timespec now{};
    std::timespec_get(&now, TIME_UTC);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become year 2024, month 1.
    const int64_t days =
        DaysFromCivil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                      static_cast<unsigned>(local.tm_mday));
    // Microseconds since local midnight: 01:02:03.5 gives 3723 s, then 3723500000. 60LL makes the
    // sum 64-bit, since a day's microseconds do not fit in 32 bits.
    const int64_t tod =
        ((local.tm_hour * 60LL + local.tm_min) * 60 + local.tm_sec) * 1000000 + now.tv_nsec / 1000;
    // A replay uses neither days nor tod; they are for the two kinds of live session below.
    if (!replayFile.empty()) {
        if (!StartReplayInFolder(line.program, std::move(recording), ScoreTableName(), "", error))
            Fail(line, 1, error);
        StartReplayViewer();
        // A seek back unwinds the program to here and runs it anew, every
        // module reset, on the recorded table laid down again.
        for (;;) {
            // The loop has no break: only ProgramRestart is caught, and it leads to another pass.
            // Another exception would leave main.
            try {
                FourfallMain();
            } catch (const ProgramRestart&) {
                ResetFourfall();
                if (!RestartReplaySession(ReplayFolderPath(), ScoreTableName(), error))
                    Fail(line, 1, error);
                // Called only once the session has restarted, since a failure exits above.
                ReplayRestarted();
            }
        }
    } else if (!recordFile.empty()) {
        // Gets the same days and tod as an unrecorded session, so recording does not change the
        // starting clock.
        if (!StartRecordedSession(days, tod, ScoreTableName(), recordFile, overwrite, error))
            Fail(line, 1, error);
    } else {
        StartSession(days, tod);
    }
    // Reached by the recorded and the plain session only; the replay branch never falls through to
    // it.
    FourfallMain();
}
