// fourfall-headless: the program on the scripted platform.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "frame/frame.h"
#include "platform/calendar.h"
#include "platform/clock.h"
#include "platform/command_line.h"
#include "platform/data_folder.h"
#include "platform/headless/headless.h"
#include "platform/headless/video.h"
#include "platform/key_names.h"
#include "platform/recording.h"
#include "platform/replay_link.h"
#include "platform/session.h"

namespace {

// "YYYY-MM-DD HH:MM:SS.hh", from 1980 on.
bool ParseStart(const std::string& s, int64_t& days, int64_t& todUs) {
    // The day is compared only after the text has parsed. 1980-01-01 itself is accepted,
    // 1979-12-31 is not.
    return ParseDateTime(s, 2, days, todUs) && days >= DaysFromCivil(1980, 1, 1);
}

// --check-times: whether the replay met every recorded time exactly.
std::string gRecordingName;

// Runs from atexit, after the exit code is settled, so a late key adds a line on stderr and leaves
// the code alone. It takes no arguments, which is why the recording's name is a global.
void ReportLateKey() {
    int64_t late = 0;
    const size_t line = FirstLateKey(late);
    if (line) {
        std::fprintf(stderr,
                     "fourfall-headless: %s line %zu: the key entered the queue %lld us after its "
                     "time\n",
                     gRecordingName.c_str(), line, static_cast<long long>(late));
    }
}

}  // namespace

// Printed text only, but it repeats values set in code: 124 and 125 are passed to BackendHalt by
// the headless backend, 64 and 1 are the exits in Replay. A change there has to be made here too.
const char kNotes[] =
    "SCRIPT is tokens separated by white space: a single character types it;\n"
    "Enter Esc Space Backspace Tab Up Down Left Right Home End PgUp PgDn Ins Del\n"
    "and F1..F12 type those keys; chr:N types character N, scan:N a key with scan\n"
    "code N and no character; wait:MS lets MS milliseconds of virtual time pass;\n"
    "shot:FILE.png writes the screen; Pause pauses as the Pause key does, until\n"
    "the next key token, which is swallowed.\n"
    "\n"
    "RECORDING is a file that fourfall --record wrote, or a replay link from the\n"
    "page (an argument that starts with #replay=, or an http:// or https://\n"
    "address that holds #replay=; quote it in a shell): the replay starts at its\n"
    "date and time and types its keys at their virtual times. It plays on the\n"
    "recorded score table in a private temporary folder, which goes when the\n"
    "replay ends, and leaves every other score table alone: --table-out FILE\n"
    "keeps the table the replay ends with. A bad recording gives one line naming\n"
    "its line number and exit code 64. SIGTERM, SIGHUP and SIGINT (Ctrl+C) end a\n"
    "replay at once: the folder goes, nothing is written, and the exit code is\n"
    "128 + the signal's number.\n"
    "\n"
    "--video OUT writes the replay as a video with its sound, far faster than\n"
    "real time (10 minutes of play in about 8 s): every frame the picture that\n"
    "--max-ms T --shot gives at its time T, on a grid of 60 a second, and the\n"
    "speaker at 48 kHz. OUT is made under a temporary name and renamed when\n"
    "complete; with --video the exit code is 0 when it is written, 64 for a\n"
    "usage error or a refused recording, 1 for an OUT that exists (without\n"
    "--overwrite), a folder that cannot be written, a full disk or a failing\n"
    "encoder, and 128 + the signal's number after SIGINT, SIGTERM or SIGHUP.\n"
    "\n"
    "Exit code: the program's own; 125 when the script is used up while the\n"
    "program waits for a key; 124 past --max-ms; 64 for a usage error.";

// The default is the initial value of HeadlessOptions::maxMs; Replay adds the recording's length
// to it.
const char kMaxMsHelp[] =
    "end with 124 past N virtual milliseconds\n(default 3600000; with --replay, 3600000 past "
    "the\nrecording's last time)";

namespace {

// A replay starts at the recorded time, on the recorded table, in a folder
// of its own; the files the options name stay where the run started.
[[noreturn]] void Replay(const CommandLine& line, HeadlessOptions options, const std::string& file,
                         const std::string& tableOut, bool maxGiven, bool checkTimes,
                         const VideoOptions* video) {
    Recording recording;
    std::string error;
    // A refused recording ends the run here, before the video file or the replay's folder is made.
    if (!LoadRecordingOrLink(file, recording, error)) {
        std::fprintf(stderr, "%s: %s\n", line.program, error.c_str());
        std::exit(64);
    }
    // The default limit counts from the recording's end, so a long session is not cut off with
    // 124. With the close at 90,000,000 us and the last key at 90,500,000 us, maxMs becomes
    // 3,600,000 + 90,500 = 3,690,500. A limit given by --max-ms is taken as it is.
    if (!maxGiven) {
        int64_t last = recording.closeUs;
        if (!recording.keys.empty()) last = std::max(last, recording.keys.back().us);
        options.maxMs += std::max<int64_t>(last, 0) / 1000;
    }
    int64_t lastUs = recording.closeUs;
    // The later of the close and the last key counts. back() needs the test, as a recording may
    // hold no keys.
    if (!recording.keys.empty()) lastUs = std::max(lastUs, recording.keys.back().us);
    // The names are tied to the starting folder before StartReplayInFolder, since the screen is
    // written only at the halt and the sound log is opened only in StartHeadless. options is this
    // function's own copy, the one handed on below.
    AnchorToCurrentFolder(options.shotFile);
    AnchorToCurrentFolder(options.soundLogFile);
    std::string keepAs = tableOut;
    AnchorToCurrentFolder(keepAs);
    // Set up before the video file and the folder exist, so that a signal during the steps below
    // is already covered.
    EndReplayOnSignals();
    // The video's file is made before the replay's folder, from where the run started.
    if (video && !StartVideo(line.program, *video, std::max<int64_t>(lastUs, 0) + 1000000, error)) {
        std::fprintf(stderr, "%s: %s\n", line.program, error.c_str());
        std::exit(1);
    }
    // The recording is moved away here, so the times taken from it above have to be worked out
    // before this call.
    if (!StartReplayInFolder(line.program, std::move(recording), ScoreTableName(), keepAs, error)) {
        std::fprintf(stderr, "%s: %s\n", line.program, error.c_str());
        std::exit(1);
    }
    if (checkTimes) {
        // The name has to be in place before the handler can run. A link is reported by a fixed
        // name instead of its long text.
        gRecordingName = IsReplayLink(file) ? "replay link" : PrintableExcerpt(file, 0);
        std::atexit(ReportLateKey);
    }
    // StartHeadless reads the watcher's first time from the watch set by then, so a watcher has to
    // be in place before this call, or the run starts with none.
    if (!StartHeadless(options, error)) CommandLineError(line, error);
    // The function is declared noreturn, so FourfallMain must not come back: the run ends through
    // BackendHalt, which calls std::exit.
    FourfallMain();
}

}  // namespace

// The option handlers mostly just store values, because options may come in any order; which of
// them go together is checked after ReadCommandLine. Replay does not return, so everything after
// its branch belongs to a scripted run.
int main(int argc, char** argv) {
    HeadlessOptions options;
    // This drops only the copy in memory; BackendSound still writes the file of --sound-log.
    options.keepSoundLog = false;
    std::string script;
    bool haveKeys = false;
    int64_t days = DaysFromCivil(2000, 1, 1);
    // Noon as microseconds since midnight, 43,200,000,000: too large for 32 bits, hence the LL.
    int64_t todUs = 12LL * 3600 * 1000000;
    // Kept as int64_t for ParseNumber and narrowed when the session starts.
    int64_t textMode = 3;
    DataFolderChoice dataFolder;
    std::string replayFile, tableOut;
    bool maxGiven = false, startGiven = false;  // --start or --text-mode
    bool checkTimes = false;
    VideoOptions video;
    bool videoAsked = false;  // any of the video's options
    // Shared by --keys and --keys-file, so that giving both, or one of them twice, is an error.
    // haveKeys is a flag of its own because an empty script also counts as given.
    auto keys = [&](const std::string& value, std::string& error) {
        if (haveKeys) error = "give --keys or --keys-file once";
        haveKeys = true;
        script = value;
        return error.empty();
    };
    auto file = [](std::string& to) {
        // The closure refers to the caller's string itself, not to the parameter, so it stays
        // valid after this function returns. The strings have to outlive line, as the locals of
        // main do.
        return [&to](const std::string& value, std::string&) {
            to = value;
            return true;
        };
    };
    CommandLine line{
        "fourfall-headless",
        "Fourfall on a scripted platform: keys from a script, a free-running clock,\n"
        "screens written as PNG files.",
        kNotes,
        {
            {"--keys", "SCRIPT", "type the keys of SCRIPT", keys},
            {"--keys-file", "FILE", "type the keys of the script in FILE",
             [&](const std::string& value, std::string& error) {
                 // Claims the script first, which refuses a second one before the file is opened.
                 // The file name stored by this call is replaced by the file's contents below.
                 if (!keys(value, error)) return false;
                 std::ifstream in(value);
                 if (!in) {
                     error = "cannot read " + value;
                     return false;
                 }
                 // The file is read while the options are parsed, before any change of folder, so
                 // a relative name counts from where the run started.
                 std::stringstream all;
                 all << in.rdbuf();
                 script = all.str();
                 return true;
             }},
            {"--start", "\"YYYY-MM-DD HH:MM:SS.hh\"",
             "the date and time at the start\n(default 2000-01-01 12:00:00.00)",
             [&](const std::string& value, std::string& error) {
                 // Also set by --text-mode: a replay takes both from its recording and refuses
                 // either option.
                 startGiven = true;
                 if (ParseStart(value, days, todUs)) return true;
                 error = "--start takes \"YYYY-MM-DD HH:MM:SS.hh\"";
                 return false;
             }},
            {"--text-mode", "N",
             "the text mode at start-up (default 3); numbers\nother than 0..3 and 7, each with or "
             "without 256,\nstart as 3",
             [&](const std::string& value, std::string& error) {
                 startGiven = true;
                 // The bound of 65535 is what lets the later cast to uint16_t keep the value.
                 if (ParseNumber(value, 65535, textMode)) return true;
                 error = "--text-mode takes 0..65535";
                 return false;
             }},
            {"--no-display", nullptr, "the display fails to open",
             [&](const std::string&, std::string&) {
                 // BackendOpenDisplay then fails with a message, RegisterBGIdriver returns
                 // grNotDetected, and GraphErrorMsg gives that message.
                 options.noDisplay = true;
                 return true;
             }},
            {"--shot", "FILE.png", "write the last screen to FILE.png", file(options.shotFile)},
            {"--sound-log", "FILE",
             "write every speaker change to FILE as\n\"<virtual ms> <hz>\" or \"<virtual ms> off\"",
             file(options.soundLogFile)},
            {"--max-ms", "N", kMaxMsHelp,
             [&](const std::string& value, std::string& error) {
                 // Replay extends the default limit only while this is false.
                 maxGiven = true;
                 // The bound leaves room for the backend's conversion to microseconds: 10^12 ms
                 // becomes 10^15 us, well inside int64_t.
                 if (ParseNumber(value, 1000000000000LL, options.maxMs)) return true;
                 error = "--max-ms takes a number of milliseconds";
                 return false;
             }},
            {"--no-idle-step", nullptr,
             "charge every pass of the program by itself, not\nruns of passes that change "
             "nothing in one step\n(the same run, only slower: for comparing the two)",
             [](const std::string&, std::string&) {
                 // Takes effect at once as a global setting, so it holds for scripted runs and
                 // replays alike.
                 SetIdleStep(false);
                 return true;
             }},
            {"--replay", "RECORDING",
             "replay the session recorded in RECORDING\n(a file or a replay link)",
             file(replayFile)},
            {"--table-out", "FILE",
             "with --replay: write the score table the replay\nends with to FILE (when it "
             "ends with one)",
             file(tableOut)},
            {"--video", "OUT",
             "with --replay: write the replay to OUT as a video\nwith its sound, OUT.webm (VP9 and "
             "Opus) or\nOUT.mp4 (H.264 and AAC)",
             [&](const std::string& value, std::string& error) {
                 // A name in video.out is itself the sign that --video was given, so videoAsked is
                 // left alone and an empty name has to be refused here.
                 video.out = value;
                 if (!value.empty()) return true;
                 error = "--video takes a file name";
                 return false;
             }},
            {"--video-lossless", nullptr,
             "with a .webm: VP9 lossless in RGB, each frame\nexactly the picture",
             [&](const std::string&, std::string&) {
                 videoAsked = video.lossless = true;
                 return true;
             }},
            {"--video-scale", "N", "each pixel as N x N pixels, 1 to 4 (default 2:\n1280 x 960)",
             [&](const std::string& value, std::string& error) {
                 videoAsked = true;
                 // ParseNumber is given only the upper bound, so 0 needs its own test.
                 if (ParseNumber(value, 4, video.scale) && video.scale >= 1) return true;
                 error = "--video-scale takes 1 to 4";
                 return false;
             }},
            {"--video-fps", "60",
             "write every frame, 60 a second (by default a\nframe only where the picture changes)",
             [&](const std::string& value, std::string& error) {
                 // The number selects every frame instead of only the changed ones; it is not a
                 // rate to choose, and 30 is refused.
                 videoAsked = video.everyFrame = true;
                 if (value == "60") return true;
                 error = "--video-fps takes 60";
                 return false;
             }},
            {"--from", "S", "the video starts at S seconds of virtual time",
             [&](const std::string& value, std::string& error) {
                 videoAsked = true;
                 if (ParseVideoSeconds(value, video.fromUs)) return true;
                 error = "--from takes seconds, such as 12.5";
                 return false;
             }},
            {"--to", "S",
             "the video ends at S seconds (default: where the\nreplay ends, and a second more)",
             [&](const std::string& value, std::string& error) {
                 videoAsked = true;
                 if (ParseVideoSeconds(value, video.toUs)) return true;
                 error = "--to takes seconds, such as 75";
                 return false;
             }},
            {"--overwrite", nullptr, "with --video: replace OUT when it exists",
             [&](const std::string&, std::string&) {
                 videoAsked = video.overwrite = true;
                 return true;
             }},
            {"--check-times", nullptr,
             "with --replay: say when a key entered the queue\nafter its recorded time (a "
             "recording the window\nmade has every key met exactly)",
             [&](const std::string&, std::string&) {
                 checkTimes = true;
                 return true;
             }},
        }};
    // These handlers fill dataFolder, so they have to join the list before ReadCommandLine runs.
    // The elements can be moved because the loop keeps the returned list alive until it ends.
    for (CommandOption& o : DataFolderOptions(dataFolder)) line.options.push_back(std::move(o));
    ReadCommandLine(line, argc, argv);
    std::string error;
    if (!replayFile.empty()) {
        // The recording supplies all of these. --shot, --sound-log, --max-ms and --no-idle-step
        // remain allowed with a replay.
        if (haveKeys || startGiven || options.noDisplay ||
            dataFolder.kind != DataFolderChoice::Current)
            CommandLineError(line, "--replay takes its keys, start and table from the recording");
        // Catches, for example, --from 12.5 without --video, which would otherwise have no effect.
        if (video.out.empty() && videoAsked)
            CommandLineError(line,
                             "--video-lossless, --video-scale, --video-fps, --from, --to and "
                             "--overwrite go with --video");
        if (!video.out.empty() && !CheckVideoOptions(video, error)) CommandLineError(line, error);
        // A null pointer tells Replay to write no video.
        Replay(line, options, replayFile, tableOut, maxGiven, checkTimes,
               video.out.empty() ? nullptr : &video);
    }
    if (!video.out.empty() || videoAsked) CommandLineError(line, "--video goes with --replay");
    if (!tableOut.empty() || checkTimes)
        CommandLineError(line, "--table-out and --check-times go with --replay");
    // Without --keys the script is empty and gives no tokens; the run then ends with 125 once the
    // program waits for a key.
    if (!ParseKeyScript(script, options.script, error)) CommandLineError(line, error);
    // Without a change of folder, relative names already mean the right place and stay as typed.
    if (dataFolder.kind != DataFolderChoice::Current) {
        // The files the options and the script name stay where the run started.
        AnchorToCurrentFolder(options.shotFile);
        AnchorToCurrentFolder(options.soundLogFile);
        // Shots are written in the middle of the run, long after the folder has changed, so the
        // names inside the tokens need the same treatment as the options.
        for (ScriptToken& token : options.script)
            if (token.kind == ScriptToken::Shot) AnchorToCurrentFolder(token.file);
    }
    EnterDataFolderOrExit(line.program, dataFolder);
    // Comes after the change of folder, so the sound log opens under its anchored name; a log that
    // cannot be written stops the run before the program starts.
    if (!StartHeadless(options, error)) CommandLineError(line, error);
    StartSession(days, todUs, static_cast<uint16_t>(textMode));
    FourfallMain();
}
