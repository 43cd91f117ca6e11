// The headless backend: no window, a free-running virtual clock, keys from a
// script. Two runs with the same start and script give the same screens,
// sounds and files.
#include "platform/backend.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/clock.h"
#include "platform/headless/headless.h"
#include "platform/headless/screen_png.h"
#include "platform/key_names.h"
#include "platform/keyboard.h"
#include "platform/recording.h"

namespace {

HeadlessOptions gOptions;
size_t gNext = 0;           // the next token of the script
int64_t gLastEffectUs = 0;  // when the token before it took effect
int64_t gWaitUs = 0;        // waits since then
std::FILE* gSoundLog = nullptr;
std::vector<std::string> gSoundLines;
bool gThrowOnHalt = false;
int64_t gIdlePolls = 0;
HeadlessWriterTurns gWriterTurns;
bool gPaused = false;  // between a Pause token and the key that ends it
HeadlessWatch gWatch;
int64_t gWatchUs = INT64_MAX;  // the watcher's next time

int64_t MaxUs() { return gOptions.maxMs * 1000; }
constexpr int64_t kLongestWaitUs = int64_t{1} << 62;

// Skips waits; returns the due time of the next key, shot or pause, or
// INT64_MAX at the end (as NextReplayUs says "none"). While paused the clock stands still: waits
// pass no time.
int64_t NextDue() {
    while (gNext < gOptions.script.size() && gOptions.script[gNext].kind == ScriptToken::Wait) {
        // Waits add up to at most kLongestWaitUs, far past any --max-ms, so a
        // script of many long waits cannot overflow the sum.
        if (!gPaused) {
            gWaitUs = std::min(gWaitUs + gOptions.script[gNext].waitMs * 1000, kLongestWaitUs);
        }
        ++gNext;
    }
    if (gNext == gOptions.script.size()) return INT64_MAX;
    return gLastEffectUs + gWaitUs;
}

// Lets every token take effect whose time has come while the queue is empty.
void RunScript() {
    for (;;) {
        int64_t due = NextDue();
        if (due == INT64_MAX || VirtualUs() < due || !KeyboardIdle()) break;
        const ScriptToken& t = gOptions.script[gNext];
        if (t.kind == ScriptToken::Pause) {
            gPaused = true;
        } else if (t.kind == ScriptToken::Key) {
            if (gPaused) {
                gPaused = false;  // the key that ends a pause is swallowed
            } else {
                PushKeystroke(t.ch, t.scan);
            }
        } else if (!WriteScreenPng(t.file.c_str())) {
            std::fprintf(stderr, "fourfall-headless: cannot write %s\n", t.file.c_str());
        }
        gLastEffectUs = VirtualUs();
        gWaitUs = 0;
        ++gNext;
    }
    int64_t due = NextDue();
    if (gPaused && due == INT64_MAX) BackendHalt(125);  // paused for good: nothing could resume
    int64_t wake = MaxUs() + 1;
    if (due != INT64_MAX) wake = std::min(wake, KeyboardIdle() ? due : VirtualUs());
    BackendWakeUs = std::min(wake, NextReplayUs());
    // The first moment past the watcher's time, as --max-ms ends the run.
    if (gWatchUs != INT64_MAX) BackendWakeUs = std::min(BackendWakeUs, gWatchUs + 1);
}

// The watcher sees the picture at each of its times before untilUs.
void Watch(int64_t untilUs) {
    if (gWatch.see && untilUs > gWatchUs) gWatchUs = gWatch.see(untilUs);
}

// A replayed key enters the queue at the first poll that reaches its time;
// the recorded close ends the run there.
void RunReplay() {
    if (FeedReplay()) BackendHalt(0);
}

}  // namespace

bool StartHeadless(const HeadlessOptions& options, std::string& error) {
    gOptions = options;
    gNext = 0;
    gPaused = false;
    gLastEffectUs = VirtualUs();
    gWaitUs = 0;
    gWatchUs = gWatch.see ? gWatch.firstUs : INT64_MAX;
    gSoundLines.clear();
    if (gSoundLog) std::fclose(gSoundLog);
    gSoundLog = nullptr;
    if (!options.soundLogFile.empty()) {
        gSoundLog = std::fopen(options.soundLogFile.c_str(), "w");
        if (!gSoundLog) {
            error = "cannot write " + options.soundLogFile;
            return false;
        }
    }
    BackendWakeUs = 0;
    return true;
}

void WatchHeadless(const HeadlessWatch& watch) { gWatch = watch; }

void SetHeadlessThrowOnHalt(bool enabled) { gThrowOnHalt = enabled; }

const std::vector<std::string>& HeadlessSoundLog() { return gSoundLines; }

bool BackendOpenDisplay(CountedString& why) {
    if (!gOptions.noDisplay) return true;
    why = MakeCounted("no display (started with --no-display)");
    return false;
}

void BackendOpenWindow() {}
void BackendCloseWindow() {}

void BackendTimePassed() {
    Watch(VirtualUs());
    if (VirtualUs() > MaxUs()) BackendHalt(124);
    RunReplay();
    RunScript();
}

void BackendWaitForKey() {
    // Time passes while the program waits, up to the next token's time.
    int64_t due = Replaying() ? NextReplayUs() : NextDue();
    if (due == INT64_MAX) BackendHalt(125);
    if (due > MaxUs()) {
        Watch(MaxUs() + 1);
        AdvanceVirtualTo(MaxUs() + 1);
        BackendHalt(124);
    }
    // The picture stands still until the key comes.
    Watch(due);
    AdvanceVirtualTo(due);
    RunReplay();
    RunScript();
}

// BackendWakeUs already holds the next token's time, the next replayed key's
// or the end of --max-ms: the idle passes before it are charged as they are.
void BackendIdle(int64_t cycles, int64_t) {
    if (cycles == kIdleUntilKey) ++gIdlePolls;
}

int64_t HeadlessIdlePolls() { return gIdlePolls; }

// flock takes the turns of runs in one folder: the turns are only counted.
void BackendWriterTurnBegins() { ++gWriterTurns.begun; }
void BackendWriterTurnEnds() { ++gWriterTurns.ended; }

HeadlessWriterTurns HeadlessWriterTurnsSoFar() { return gWriterTurns; }

void BackendSound(int64_t us, uint16_t hz) {
    std::string line = std::to_string(us / 1000);
    line += ' ';
    line += hz ? std::to_string(hz) : std::string("off");
    if (gOptions.keepSoundLog) gSoundLines.push_back(line);
    if (gSoundLog) std::fprintf(gSoundLog, "%s\n", line.c_str());
    if (gWatch.sound) gWatch.sound(us, hz);
}

void BackendHalt(int code) {
    HoldReplaySignals();  // the last files are written whole, the exit code is the run's
    std::fflush(stdout);
    if (!gOptions.shotFile.empty() && !WriteScreenPng(gOptions.shotFile.c_str())) {
        std::fprintf(stderr, "fourfall-headless: cannot write %s\n", gOptions.shotFile.c_str());
    }
    if (gSoundLog) {
        std::fclose(gSoundLog);
        gSoundLog = nullptr;
    }
    if (gWatch.end) gWatch.end(code, VirtualUs());
    if (gThrowOnHalt) throw HeadlessExit{code};
    std::exit(code);
}

bool ParseKeyScript(const std::string& script, std::vector<ScriptToken>& tokens,
                    std::string& error) {
    std::istringstream in(script);
    std::string word;
    while (in >> word) {
        ScriptToken t;
        bool ok = true;
        if (word.rfind("wait:", 0) == 0) {
            t.kind = ScriptToken::Wait;
            ok = ParseNumber(word.substr(5), 1000000000000LL, t.waitMs);
        } else if (word == "Pause") {
            t.kind = ScriptToken::Pause;
        } else if (word.rfind("shot:", 0) == 0) {
            t.kind = ScriptToken::Shot;
            t.file = word.substr(5);
            ok = !t.file.empty();
        } else {
            ok = KeyFromName(word, t.ch, t.scan);
        }
        if (!ok) {
            error = "bad key script token '" + word + "'";
            return false;
        }
        tokens.push_back(t);
    }
    return true;
}
