// Equal points in the high-score table: the exchange sort moves a record only
// past one with fewer points, so these orders tell a strict comparison from
// one that also exchanges equal points.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "menus/high_scores.h"
#include "platform/calendar.h"
#include "platform/clock.h"
#include "platform/headless/headless.h"
#include "platform/keyboard.h"
#include "state/shared_state.h"
#include "support/test_support.h"

namespace {

struct Entry {
    const char* name;
    int16_t points;
};

std::string File(const std::vector<Entry>& entries) {
    std::string bytes;
    for (const Entry& e : entries) bytes += ScoreRecordBytes(e.name, e.points, "1996 3 7");
    return bytes;
}

TEST(HighScoreTies, EqualPointsAreNeverExchanged) {
    const struct {
        const char* what;
        std::vector<Entry> before;
        int32_t score;  // the new record is "N"
        std::vector<Entry> after;
    } cases[] = {
        // clang-format off
        {"a tie with the new record", {{"A", 5}}, 5, {{"A", 5}, {"N", 5}}},
        {"ties above the new record", {{"A", 7}, {"B", 5}, {"C", 5}}, 5, {{"A", 7}, {"B", 5}, {"C", 5}, {"N", 5}}},
        {"ties below the new record", {{"A", 9}, {"B", 5}, {"C", 5}}, 7, {{"A", 9}, {"N", 7}, {"C", 5}, {"B", 5}}},
        // clang-format on
    };
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    SetHeadlessThrowOnHalt(true);
    SetStartDateTime(DaysFromCivil(1996, 3, 7), 0);
    for (const auto& k : cases) {
        const std::string dir = MakeTempDir();
        ASSERT_EQ(chdir(dir.c_str()), 0);
        WriteFile("fourfall.hsc", File(k.before));
        OpenTestScreen();
        while (KeyPressed()) ReadKey();
        for (char c : std::string("N\rq")) ASSERT_TRUE(PushKeystroke(static_cast<uint8_t>(c), 0));
        CurrentEntry = ScoreRecord{};
        Score = k.score;
        try {
            HighScores(1);
        } catch (const HeadlessExit& e) {
            ADD_FAILURE() << k.what << ": the program stopped with " << e.code;
        }
        EXPECT_EQ(ReadFile("fourfall.hsc"), File(k.after)) << k.what;
        ASSERT_EQ(chdir(cwd), 0);
    }
    SetHeadlessThrowOnHalt(false);
}

}  // namespace
