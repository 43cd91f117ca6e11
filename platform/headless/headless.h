// Control of the headless platform, for the runner and the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One token of a key script. Pause stops the program as the Pause key does:
// until the next key token, which is swallowed, the clock stands still.
struct ScriptToken {
    enum Kind { Key, Wait, Shot, Pause } kind = Key;
    uint8_t ch = 0;
    uint8_t scan = 0;
    int64_t waitMs = 0;
    std::string file;
};

// Parses a key script; false with a message on a bad token.
bool ParseKeyScript(const std::string& script, std::vector<ScriptToken>& tokens,
                    std::string& error);

struct HeadlessOptions {
    std::vector<ScriptToken> script;
    bool noDisplay = false;
    std::string shotFile;
    std::string soundLogFile;
    int64_t maxMs = 3600000;
    // HeadlessSoundLog, for the tests; the runner, which never reads it,
    // keeps none, so that a long replay with sound takes no more memory.
    bool keepSoundLog = true;
};

// A watcher of the run (the video writer), told of every time it asks to
// see, of the speaker and of the end.
struct HeadlessWatch {
    // Sees the picture as it stands at each of its times before untilUs,
    // which the clock has passed; returns its next time (INT64_MAX: none).
    int64_t (*see)(int64_t untilUs) = nullptr;
    int64_t firstUs = INT64_MAX;  // its first time
    void (*sound)(int64_t us, uint16_t hz) = nullptr;
    // The run ends at virtual time us with code, its last files written;
    // it may end the program itself.
    void (*end)(int code, int64_t us) = nullptr;
};
// Before StartHeadless.
void WatchHeadless(const HeadlessWatch& watch);

// Sets up the headless backend; the sound log is opened here.
bool StartHeadless(const HeadlessOptions& options, std::string& error);

// How the run ended when the backend was asked to halt, for tests that run
// the program in-process: the backend throws HeadlessExit instead of exiting
// when this is set.
void SetHeadlessThrowOnHalt(bool enabled);
struct HeadlessExit {
    int code;
};

// The speaker changes so far, as "<ms> <hz>" or "<ms> off".
const std::vector<std::string>& HeadlessSoundLog();

// How many polls KeyPressed found idle (following a poll with nothing
// between): the window sleeps there until a key.
int64_t HeadlessIdlePolls();

// The writers' turns at a shared file (BackendWriterTurnBegins and
// BackendWriterTurnEnds) told to the backend so far.
struct HeadlessWriterTurns {
    int64_t begun = 0;
    int64_t ended = 0;
};
HeadlessWriterTurns HeadlessWriterTurnsSoFar();
