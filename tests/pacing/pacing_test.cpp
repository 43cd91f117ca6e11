// The pacing machine alone, on a host whose wall clock, audio clock and
// events are scripted: no SDL, no browser. The program's side is played by
// the clock's own calls (Delay, ChargeIdleCycles), as the program makes them.
#include "platform/pacing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/pacing_host.h"
#include "platform/recording.h"
#include "platform/replay_viewer.h"
#include "platform/speaker.h"

namespace {

enum class Event { Key, Pause, EndPause, Control };
struct Scripted {
    int64_t wallUs;  // cppcheck-suppress unusedStructMember ; read through the deque
    Event what;
    uint8_t ch = 0;
    ReplayCommand command = ReplayCommand::None;
};

// The host.
int64_t gWall = 0;
std::deque<Scripted> gEvents;
std::vector<int64_t> gWaits;   // the deadline of every wait, in wall time
std::vector<int64_t> gShown;   // the virtual time of every picture shown
std::vector<uint16_t> gTones;  // the speaker changes the host was given
int64_t gAudioNow = 0;         // the audio clock, in its own ticks

// Stops a run that would wait for ever: nothing could end the wait.
struct Stuck {};

}  // namespace

int64_t HostWallUs() { return gWall; }

bool HostWaitForEvent(int64_t untilWallUs) {
    gWaits.push_back(untilWallUs);
    if (!gEvents.empty() && gEvents.front().wallUs <= untilWallUs) {
        gWall = std::max(gWall, gEvents.front().wallUs);
        return true;
    }
    if (untilWallUs == INT64_MAX) throw Stuck{};
    gWall = std::max(gWall, untilWallUs);
    return false;
}

bool HostTakeEvent() {
    if (gEvents.empty() || gEvents.front().wallUs > gWall) return false;
    const Scripted e = gEvents.front();
    gEvents.pop_front();
    // A key that ends a pause goes no further, as in the window and the page.
    if (e.what == Event::Key && Paused())
        EndPause();
    else if (e.what == Event::Key)
        EnqueueKeystroke(e.ch, 0);
    if (e.what == Event::Pause) StartPause();
    if (e.what == Event::EndPause) EndPause();
    if (e.what == Event::Control) ReplayControl(e.command);
    return true;
}

void HostShow() { gShown.push_back(VirtualUs()); }
bool HostTone(int64_t us, uint16_t hz) {
    PlaceTone(us, hz, gAudioNow, true);
    gTones.push_back(hz);
    return true;
}
void HostPullTones(int64_t) {}
void HostPauseSound(bool) {}
bool HostQuietAudio(bool) { return true; }
void HostLongWait() {}
bool HostMustYield() { return false; }

// The rest of the seam, as a run with a picture has it.
bool BackendOpenDisplay(CountedString&) { return true; }
void BackendOpenWindow() { StartPacing(); }
void BackendCloseWindow() { StopPacing(); }
void BackendWriterTurnBegins() {}
void BackendWriterTurnEnds() {}
void BackendHalt(int) { throw Stuck{}; }

// The viewer's host: a seek back unwinds to the case, as the window's main.
struct Restart {};
std::vector<ReplayStatus> gStatus;
std::vector<int64_t> gStatusUs;  // the virtual time of each
void HostRestartProgram() { throw Restart{}; }
void HostLeaveReplay() { throw Stuck{}; }
void HostReplayStatus(const ReplayStatus& s) {
    gStatus.push_back(s);
    gStatusUs.push_back(VirtualUs());
}

namespace {

// A fresh start for each case: the virtual clock goes on from where the last
// left it, so the cases count from their own start.
int64_t Begin() {
    StopPacing();
    SetPacingRate(1, 1);
    gWall += 1000000;  // any wall clock: the offset follows
    gEvents.clear();
    gWaits.clear();
    gShown.clear();
    gTones.clear();
    while (!KeyboardIdle()) ReadKey();
    StartPacing();
    return VirtualUs();
}

// The program's idle passes, charged as the clock charges them, and the pass
// that wakes the machine made as the program makes it.
void Idle(int64_t cycles, int64_t cycleUs) {
    const int64_t n = ChargeIdleCycles(cycles, cycleUs);
    if (n < cycles) ChargeVirtualUs(cycleUs);
}

// The program draws: the picture changes.
void Draw() {
    static uint8_t color = 1;
    SetColor(color = static_cast<uint8_t>(color % 15 + 1));
    Line(0, 0, 10, 0);
}

TEST(Pacing, KeysEnterAtTheEndOfThePassTheirEventFellIn) {
    struct Case {
        int64_t eventUs;  // after the idle run's start, in wall time
        int64_t enters;   // after the run's start, in virtual time
    };
    for (const Case c : {Case{12345, 12300}, Case{20, 50}, Case{49999, 49950}}) {
        const int64_t v0 = Begin(), w0 = gWall;
        gEvents.push_back({w0 + c.eventUs, Event::Key, 'x'});
        Idle(1000, 50);  // 50 ms of passes of 50 us
        EXPECT_FALSE(KeyboardIdle()) << c.eventUs;
        EXPECT_EQ(VirtualUs() - v0, c.enters) << c.eventUs;
        EXPECT_EQ(ReadKey(), 'x');
    }
}

TEST(Pacing, AnIdleRunWaitsUntilItsEndAndShowsThePictureOnTime) {
    const int64_t v0 = Begin(), w0 = gWall;
    gShown.clear();
    Draw();
    // The picture's time is the run's start; the run ends 10 ms later.
    Idle(200, 50);
    ASSERT_EQ(gShown.size(), 1u);
    EXPECT_EQ(gShown[0], v0);
    ASSERT_FALSE(gWaits.empty());
    EXPECT_EQ(gWaits.back(), w0 + 10000);
    EXPECT_EQ(VirtualUs() - v0, 10000);
    EXPECT_EQ(gWall - w0, 10000);
}

TEST(Pacing, APauseStopsTheVirtualClock) {
    const int64_t v0 = Begin(), w0 = gWall;
    gEvents.push_back({w0 + 10000, Event::Pause});
    gEvents.push_back({w0 + 510000, Event::EndPause});
    while (VirtualUs() - v0 < 200000) Delay(10);
    // 200 ms of the program's time took 700 ms of the wall's.
    EXPECT_GE(gWall - w0, 700000 - 17000);
    EXPECT_LE(gWall - w0, 700000 + 17000);
    EXPECT_FALSE(Paused());
    // A key after a pause in an idle run is dated where the pause stopped
    // the clock.
    const int64_t v1 = Begin(), w1 = gWall;
    gEvents.push_back({w1 + 1000, Event::Pause});
    gEvents.push_back({w1 + 400000, Event::Key, 'k'});  // swallowed: it ends the pause
    gEvents.push_back({w1 + 400000, Event::Key, 'y'});
    Idle(4000, 50);  // 200 ms
    EXPECT_EQ(ReadKey(), 'y');
    EXPECT_EQ(VirtualUs() - v1, 1000);
    EXPECT_TRUE(KeyboardIdle());
}

TEST(Pacing, ALagPastATenthOfASecondIsForgotten) {
    struct Case {
        int64_t rate;       // virtual microseconds a wall one
        int64_t stallUs;    // the wall clock jumps this far ahead
        int64_t keptLagUs;  // how far the program trails afterwards
    };
    // At x16 the tenth of a second is the wall clock's: 800 ms of the
    // replay's own time are caught up.
    for (const Case c : {Case{1, 50000, 50000}, Case{1, 500000, 0}, Case{16, 50000, 800000},
                         Case{16, 500000, 0}}) {
        const int64_t v0 = Begin();
        SetPacingRate(c.rate, 1);
        gWall += c.stallUs;
        Delay(1);
        while (VirtualUs() - v0 < 17000) Delay(1);  // past the first wake-up
        EXPECT_NEAR(static_cast<double>(WallVirtualUs() - VirtualUs()),
                    static_cast<double>(std::max<int64_t>(c.keptLagUs - (VirtualUs() - v0), 0)),
                    17000.0 * static_cast<double>(c.rate))
            << c.rate << " " << c.stallUs;
        SetPacingRate(1, 1);
    }
}

TEST(Pacing, ARateOfTwoRunsTheProgramTwiceAsFast) {
    const int64_t v0 = Begin(), w0 = gWall;
    SetPacingRate(2, 1);
    while (VirtualUs() - v0 < 1000000) Delay(20);
    EXPECT_NEAR(static_cast<double>(gWall - w0), 500000.0, 17000.0);
    SetPacingRate(1, 1);
}

TEST(Pacing, AFreeRunShowsNothingSoundsNothingAndWaitsForNothing) {
    const int64_t v0 = Begin(), w0 = gWall;
    gShown.clear();
    RunFreeTo(v0 + 5000000);
    EXPECT_TRUE(RunningFree());
    while (VirtualUs() - v0 < 5000000 - 100000) {
        Draw();
        BackendSound(VirtualUs(), 440);
        Delay(1);
        Idle(1000, 50);
    }
    EXPECT_EQ(gWall, w0);
    EXPECT_TRUE(gShown.empty());
    EXPECT_TRUE(gTones.empty());
    EXPECT_TRUE(gWaits.empty());
    // At its end the picture and the speaker are as the program left them,
    // and the clock goes on from there at the wall clock's now.
    while (VirtualUs() - v0 < 5000000) Delay(2);
    EXPECT_FALSE(RunningFree());
    EXPECT_FALSE(gShown.empty());
    ASSERT_FALSE(gTones.empty());
    EXPECT_EQ(gTones.back(), 440);
    EXPECT_LE(VirtualUs() - WallVirtualUs(), 17000);
    BackendSound(VirtualUs(), 0);
}

TEST(Pacing, AToneSoundsClosestToItsPicture) {
    SetToneClock({44100, 1147, 256});
    struct Case {
        int64_t earlyUs;  // how far the program is ahead of the wall clock
        int64_t ticks;    // where the tone sounds after the audio clock's now
    };
    // Ahead, it sounds later by as much, up to three frames; behind, sooner,
    // as far as a buffer from now.
    for (const Case c : {Case{0, 1147}, Case{10000, 1147 + 441}, Case{100000, 1147 + 2205},
                         Case{-10000, 1147 - 441}, Case{-100000, 256}}) {
        Begin();
        gAudioNow = 1000000;
        ForgetToneAnchor();
        const int64_t us = WallVirtualUs() + c.earlyUs;
        const int64_t t = PlaceTone(us, 440, gAudioNow, true);
        EXPECT_NEAR(static_cast<double>(t - gAudioNow), static_cast<double>(c.ticks), 1.0)
            << c.earlyUs;
        // The tones after it keep their lengths from the same anchor.
        EXPECT_EQ(PlaceTone(us + 15000, 0, gAudioNow, false), t + 661) << c.earlyUs;
    }
    SetToneClock({1000000, 26000, 5805});
}

// Last: a replay stays on for the rest of the run, and leaves the player's
// keys out.
TEST(Pacing, ZAReplayedKeyIsADeadline) {
    const int64_t v0 = Begin(), w0 = gWall;
    Recording r;
    r.keys.push_back({v0 + 30000, 'r', 0});
    StartReplay(std::move(r));
    gEvents.push_back({w0 + 10000, Event::Key, 'p'});  // the player's: left out
    Idle(20000, 50);                                   // a second
    EXPECT_EQ(VirtualUs() - v0, 30000);
    EXPECT_EQ(gWaits.back(), w0 + 30000);
    EXPECT_EQ(ReadKey(), 'r');
    EXPECT_TRUE(KeyboardIdle());
}

// After the last: a replay's viewer, which stays on for the rest of the run.
// The program makes passes of 700 us; each control stops it at the first
// pass that reaches its millisecond and 1 us, where the headless runner's
// --max-ms stops, and shows the picture there; the speaker sounds at x1 only.
TEST(Pacing, ZZAViewerStopsWhereTheHeadlessRunnerStops) {
    const int64_t v0 = Begin(), w0 = gWall;
    Recording r;
    r.keys.push_back({v0 + 100000000, 'r', 0});  // far off: no end comes
    StartReplay(std::move(r));
    StartReplayViewer();
    // The controls, and whether each leaves the replay paused.
    const std::pair<ReplayCommand, bool> controls[] = {
        {ReplayCommand::Pause, true},  {ReplayCommand::Forward, true},
        {ReplayCommand::Faster, true}, {ReplayCommand::Pause, false},  // on at x2: no tone
        {ReplayCommand::Pause, true},  {ReplayCommand::Step, true},
        {ReplayCommand::Pause, false},
    };
    int64_t at = 50000;
    for (const auto& c : controls)
        gEvents.push_back({w0 + (at += 10000), Event::Control, 0, c.first});
    gStatus.clear();
    gStatusUs.clear();
    Sound(440);
    const size_t tones = gTones.size();
    // The program draws every 50 passes (35 ms).
    std::vector<int64_t> draws;
    for (int n = 1; !gEvents.empty() && VirtualUs() < v0 + 60000000; ++n) {
        ChargeVirtualUs(700);
        if (n % 50 == 0) {
            Draw();
            draws.push_back(VirtualUs());
        }
    }
    // Each control's first status comes with it; a stop is a paused status
    // told where the program stands on the first pass past its position.
    std::vector<int64_t> stops;
    for (size_t i = 0; i < gStatus.size(); ++i) {
        const ReplayStatus& s = gStatus[i];
        const int64_t stop = s.positionMs * 1000 + 1;
        if (!s.paused || gStatusUs[i] < stop || gStatusUs[i] - 700 >= stop) continue;
        if (!stops.empty() && stops.back() == s.positionMs) continue;
        stops.push_back(s.positionMs);
        // Its picture was shown there.
        EXPECT_NE(std::find(gShown.begin(), gShown.end(), gStatusUs[i]), gShown.end())
            << s.positionMs;
    }
    ASSERT_EQ(stops.size(), 4u);
    EXPECT_EQ(stops[1], stops[0] + kReplaySeekMs);  // Forward
    EXPECT_GT(stops[2], stops[1]);                  // played on, paused again
    // A step: on to the first millisecond whose picture holds the next drawing.
    const auto drawn = std::upper_bound(draws.begin(), draws.end(), stops[2] * 1000 + 700);
    ASSERT_NE(drawn, draws.end());
    EXPECT_EQ(stops[3], (*drawn + 999) / 1000);
    EXPECT_EQ(gStatus.back().rateNum, 2);
    // At x2 the speaker's tone was not given to the host again.
    EXPECT_EQ(gTones.size(), tones);
    SetPacingRate(1, 1);
}

}  // namespace
