// The speaker's track at 48 kHz, as the video writer renders it: each change
// at the sample of its virtual time, each tone at its pitch.
#include "platform/headless/sound_track.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Change {
    int64_t us;
    uint16_t hz;
};

// Lines as the sound log writes them: "<ms> <hz>" or "<ms> off".
std::vector<Change> FromSoundLog(const std::string& log) {
    std::vector<Change> changes;
    std::istringstream in(log);
    std::string ms, hz;
    while (in >> ms >> hz)
        changes.push_back(
            {std::stoll(ms) * 1000, static_cast<uint16_t>(hz == "off" ? 0 : std::stoi(hz))});
    return changes;
}

// The track up to sample end, the changes applied as the writer applies
// them, rendered in pieces of the given sizes in turn.
std::vector<int16_t> Render(const std::vector<Change>& changes, int64_t end,
                            const std::vector<int64_t>& pieces) {
    SoundTrack track;
    std::vector<int16_t> out(static_cast<size_t>(end));
    size_t next = 0, piece = 0;
    auto to = [&](int64_t until) {
        while (track.sample < until) {
            const int64_t stop = std::min(until, track.sample + pieces[piece++ % pieces.size()]);
            RenderTrack(track, stop, out.data() + track.sample);
        }
    };
    for (; next < changes.size(); ++next) {
        to(TrackSampleAt(changes[next].us));
        track.wave.hz = changes[next].hz;
    }
    to(end);
    return out;
}

TEST(SoundTrack, TonesStartAtTheirSamplesWithTheirPitch) {
    // A landing's three tones, a row's longer tone, a low and a high one.
    const std::vector<Change> changes = FromSoundLog(
        "3713 100 3718 200 3723 300 3728 off 5659 440 5669 off 6000 37 6400 off 7000 1000 7100 "
        "4000 7200 off");
    const int64_t end = 8 * kTrackRate;
    const std::vector<int16_t> pcm = Render(changes, end, {end});
    for (size_t i = 0; i < changes.size(); ++i) {
        const int64_t at = changes[i].us / 1000 * 48;  // 48 samples a millisecond
        const int64_t stop = i + 1 < changes.size() ? changes[i + 1].us / 1000 * 48 : end;
        const bool sounding = changes[i].hz != 0;
        const bool before = i > 0 && changes[i - 1].hz != 0;
        SCOPED_TRACE(std::to_string(changes[i].us / 1000) + " ms");
        EXPECT_EQ(pcm[at] != 0, sounding);
        EXPECT_EQ(pcm[at - 1] != 0, before);
        if (!sounding) {
            for (int64_t s = at; s < stop; ++s) ASSERT_EQ(pcm[s], 0) << s;
            continue;
        }
        // A square wave at the tone's pitch: two sign changes a period.
        int64_t flips = 0;
        for (int64_t s = at + 1; s < stop; ++s) {
            ASSERT_EQ(std::abs(pcm[s]), 2500) << s;
            flips += (pcm[s] > 0) != (pcm[s - 1] > 0);
        }
        const double expected = 2.0 * changes[i].hz * static_cast<double>(stop - at) / kTrackRate;
        EXPECT_NEAR(static_cast<double>(flips), expected, 1.0);
    }
}

TEST(SoundTrack, PiecesOfAnySizeGiveTheSameSamples) {
    // The writer renders up to each frame, change and encoder frame: the
    // wave runs on across every cut.
    const std::vector<Change> changes = {
        {1, 300}, {20833, 1000}, {20834, 0}, {1000000, 523}, {1005001, 0}};
    const int64_t end = 2 * kTrackRate;
    const std::vector<int16_t> whole = Render(changes, end, {end});
    for (const std::vector<int64_t>& pieces :
         std::vector<std::vector<int64_t>>{{1}, {800}, {960}, {1024, 7, 800}, {13}}) {
        EXPECT_EQ(Render(changes, end, pieces), whole) << pieces[0];
    }
}

TEST(SoundTrack, AChangeSoundsAtTheFirstSampleAtOrAfterItsTime) {
    const std::vector<std::pair<int64_t, int64_t>> cases = {
        {0, 0},        {1, 1},
        {20, 1},       {21, 2},
        {1000, 48},    {1001, 49},
        {62499, 3000}, {62500, 3000},
        {62501, 3001}, {172800LL * 1000000, 172800LL * kTrackRate}};
    for (const auto& [us, sample] : cases) EXPECT_EQ(TrackSampleAt(us), sample) << us;
}

}  // namespace
