// The game on the headless platform: prints SpeedFactor, the gravity and
// held-drop pace in virtual time, measured from the landing sounds, and the
// wall-clock cost of one pass over whole games played without a key.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "frame/frame.h"
#include "game/play_game.h"
#include "platform/clock.h"
#include "platform/graphics.h"
#include "platform/headless/headless.h"
#include "state/shared_state.h"

namespace {

constexpr int64_t kPassUs = ClockReadCost + KeyPollCost;  // Randomize and KeyPressed

void Start(const std::string& keys) {
    HeadlessOptions options;
    std::string error;
    options.maxMs = INT64_MAX / 4000;
    if (!ParseKeyScript(keys, options.script, error) || !StartHeadless(options, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
}

// Virtual ms from the start of a game to its first landing sound.
double FirstLandingMs(int8_t level, const std::string& keys) {
    Level = level;
    Start(keys + " wait:60000 Esc");
    const double startMs = static_cast<double>(VirtualUs()) / 1000.0;
    ClearDevice();
    PlayGame(1);
    const std::vector<std::string>& log = HeadlessSoundLog();
    if (log.empty()) return -1;
    return std::strtod(log.front().c_str(), nullptr) - startMs;
}

int32_t GravityLimit(int8_t level) { return (SpeedFactor / 2) * (10 - level) + SpeedFactor / 8; }

}  // namespace

int main(int argc, char** argv) {
    const int games = argc > 1 ? std::atoi(argv[1]) : 20;
    Start("");
    SetHeadlessThrowOnHalt(true);
    SpeedFactor = CalibrateSpeed();
    OpenGraphics();
    BlockStyle = 17;
    std::printf("SpeedFactor %d\n", SpeedFactor);

    // The first piece (kind 1) falls from origin row 1 to row 19: 18 steps,
    // and the 19th proposal lands it.
    for (int8_t level : {int8_t{1}, int8_t{9}}) {
        const double ms = FirstLandingMs(level, "R");
        std::printf("level %d gravity: limit %d passes = %.1f ms computed, %.1f ms measured\n",
                    level, GravityLimit(level),
                    static_cast<double>(GravityLimit(level)) * kPassUs / 1000.0, ms / 19.0);
    }
    // A space in the first pass moves the piece a row and starts the held
    // drop: 17 more rows at one per 100 passes, then the landing proposal.
    const double dropMs = FirstLandingMs(1, "Space");
    std::printf("held drop: 100 passes = %.1f ms computed, %.2f ms measured per row\n",
                100.0 * kPassUs / 1000.0, dropMs / 18.0);

    // Whole games without a key at level 1 and sound off: a pass charges
    // exactly kPassUs, so the virtual time counts the passes. Played with the
    // idle passes charged in one step, then pass by pass.
    for (const bool step : {true, false}) {
        SetIdleStep(step);
        int64_t virtualUs = 0;
        int64_t wallNs = 0;
        for (int i = 0; i < games; ++i) {
            Level = 1;
            Start("");
            ClearDevice();
            const int64_t v0 = VirtualUs();
            const auto w0 = std::chrono::steady_clock::now();
            PlayGame(0);
            const auto w1 = std::chrono::steady_clock::now();
            virtualUs += VirtualUs() - v0;
            wallNs += std::chrono::duration_cast<std::chrono::nanoseconds>(w1 - w0).count();
        }
        const double passes = static_cast<double>(virtualUs) / kPassUs;
        std::printf(
            "%d keyless games%s: %.1f virtual s in %.4f wall s = %.0f virtual s per wall s\n",
            games, step ? "" : " pass by pass", static_cast<double>(virtualUs) / 1e6,
            static_cast<double>(wallNs) / 1e9,
            (static_cast<double>(virtualUs) / 1e6) / (static_cast<double>(wallNs) / 1e9));
        std::printf("  wall time per pass: %.2f ns over %.0f passes\n",
                    static_cast<double>(wallNs) / passes, passes);
    }
    SetIdleStep(true);
    return 0;
}
