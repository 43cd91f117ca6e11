// Replays of recordings through both programs: bad recordings, the recorded
// table and the queue's timing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "support/test_support.h"

namespace {

const std::string kHead =
    "fourfall recording 1\n"
    "start 2001-02-03 04:05:06.070000\n";

// Only the program's path is quoted. args reaches the shell as written, so a caller quotes values
// with spaces itself, and env is put directly in front of the path, so it must end in a space when
// it is not empty.
CommandOutcome RunProgram(const std::string& dir, const std::string& program,
                          const std::string& args, const std::string& env = "") {
    return RunCapturing(dir, env + Quote(program) + " " + args);
}

// Runs each bad text through both programs, each time in a new folder, so that the closing listing
// can show that nothing but the recording is there.
TEST(Replay, BadRecordingsGiveOneLineWithTheLineNumberExit64AndWriteNothing) {
    struct Case {
        const char* text;
        const char* where;  // the start of the line after the file's name
    };
    // clang-format off
    const Case cases[] = {
        {"", "line 1: not a Fourfall recording"},
        {"\x89PNG\r\n\x1a\n", "line 1: not a Fourfall recording"},
        {"wait:1000 Enter\n", "line 1: not a Fourfall recording"},
        {"fourfall recording 2\n", "line 1: a recording format"},
        {"fourfall recording 1\n", "line 2: truncated"},
        {"fourfall recording 1\nstart 2001-02-30 04:05:06.070000\ntable none\n", "line 2: expected \"start"},
        {"fourfall recording 1\nstart 2001-02-03 04:05:06.07\ntable none\n", "line 2: expected \"start"},
        {"fourfall recording 1\nstart 2001-02-03 04:05:06.070000\n", "line 3: truncated"},
        {"fourfall recording 1\nstart 2001-02-03 04:05:06.070000\ntable", "line 3: truncated"},
        {"fourfall recording 1\nstart 2001-02-03 04:05:06.070000\ntable some\n", "line 3: the table's size"},
        {"fourfall recording 1\nstart 2001-02-03 04:05:06.070000\ntable 2000000\n", "line 3: the table's size"},
        {"fourfall recording 1\nstart 2001-02-03 04:05:06.070000\ntable 32\n0011\n", "line 5: truncated: the table ends after 2 of its 32 bytes"},
        {"fourfall recording 1\nstart 2001-02-03 04:05:06.070000\ntable 32\n0011\nkey 1.000000 a\n", "line 5: the table has 2 bytes, not the 32"},
        {"fourfall recording 1\nstart 2001-02-03 04:05:06.070000\ntable 2\n001122\n", "line 4: the table has more than the 2 bytes"},
        {"fourfall recording 1\nstart 2001-02-03 04:05:06.070000\ntable 2\n0011\n22\n", "line 5: the table has more than the 2 bytes"},
        {"fourfall recording 1\nstart 2001-02-03 04:05:06.070000\ntable 2\n001\n", "line 4: an odd number"},
        {"fourfall recording 1\nstart 2001-02-03 04:05:06.070000\ntable none\nkey 1.000000 Enter\nkey 2.0", "line 5: truncated: the line has no end"},
        {"fourfall recording 1\nstart 2001-02-03 04:05:06.070000\ntable none\nkey 1.000000\n", "line 4: truncated: expected \"key SECONDS KEY\""},
        {"fourfall recording 1\nstart 2001-02-03 04:05:06.070000\ntable none\nclose\n", "line 4: truncated: expected \"close SECONDS\""},
        {"fourfall recording 1\nstart 2001-02-03 04:05:06.070000\ntable none\nkey 1.5 Enter\n", "line 4: bad time \"1.5\""},
        {"fourfall recording 1\nstart 2001-02-03 04:05:06.070000\ntable none\nkey -1.000000 Enter\n", "line 4: bad time"},
        {"fourfall recording 1\nstart 2001-02-03 04:05:06.070000\ntable none\nkey 1.000000 Return\n", "line 4: unknown key \"Return\""},
        {"fourfall recording 1\nstart 2001-02-03 04:05:06.070000\ntable none\nkey 1.000000 chr:256\n", "line 4: unknown key"},
        {"fourfall recording 1\nstart 2001-02-03 04:05:06.070000\ntable none\nkey 1.000000 a b\n", "line 4: more than a time and a key"},
        {"fourfall recording 1\nstart 2001-02-03 04:05:06.070000\ntable none\nkey 2.000000 a\n# typed too fast\nkey 1.999999 b\n", "line 6: time 1.999999 goes back before 2.000000"},
        {"fourfall recording 1\nstart 2001-02-03 04:05:06.070000\ntable none\nclose 3.000000\nkey 4.000000 a\n", "line 5: nothing may follow the close line"},
        {"fourfall recording 1\nstart 2001-02-03 04:05:06.070000\ntable none\npress 1.000000 a\n", "line 4: unknown line"},
    };
    // clang-format on
    for (const Case& c : cases) {
        for (const char* program : {FOURFALL_HEADLESS, FOURFALL_WINDOW}) {
            const std::string dir = MakeTempDir();
            WriteFile(dir + "/bad.rec", c.text);
            // The conversion to std::string makes this compare characters; two const char* would
            // compare addresses.
            const bool headless = program == std::string(FOURFALL_HEADLESS);
            // The headless run asks for a picture, a sound log and a table, so the listing below
            // would show any of the three made before the recording was refused.
            const CommandOutcome r = RunProgram(
                dir, program,
                headless ? "--replay bad.rec --shot s.png --sound-log s.txt --table-out t.hsc"
                         : "--replay bad.rec");
            EXPECT_EQ(r.code, 64) << program << " " << c.where;
            EXPECT_EQ(r.out, "") << program << " " << c.where;
            const std::string name = headless ? "fourfall-headless" : "fourfall";
            // rfind with position 0 can match only at the start, so a result of 0 means that the
            // error begins with this text.
            EXPECT_EQ(r.err.rfind(name + ": bad.rec " + c.where, 0), 0u) << r.err;
            // One newline in all: the message is a single, finished line, with no usage text after
            // it.
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_EQ(Listing(dir), std::vector<std::string>{"bad.rec"}) << c.where;
            std::filesystem::remove_all(dir);
        }
    }
}

TEST(Replay, WorksOnTheRecordedTableAndLeavesThePlayersAlone) {
    // A game with one dropped piece and a name: the recorded table of one
    // record gets a second.
    const std::string dir = MakeTempDir();
    std::filesystem::create_directory(dir + "/tmp");
    const std::string record = ScoreRecordBytes("Old", 1, "1999 1 1");
    std::string hex;
    // unsigned char keeps bytes from 0x80 up positive, so that the shift gives an index from 0 to
    // 15. Byte 0x4f becomes digits[4] and digits[15], "4f".
    for (unsigned char b : record) {
        const char* digits = "0123456789abcdef";
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    WriteFile(dir + "/game.rec", kHead + "table 32\n" + hex +
                                     "\n"
                                     "key 3.000000 Enter\nkey 3.500000 Space\nkey 5.000000 Esc\n"
                                     "key 6.000000 x\nkey 8.000000 N\nkey 8.100000 Enter\n"
                                     "key 9.000000 Esc\nkey 10.000000 Esc\nkey 10.100000 Y\n"
                                     "key 10.200000 x\n");
    // Put where a run without --replay keeps its table. The text is no score record, so a replay
    // that read or wrote this file instead of the recorded table would show up below.
    WriteFile(dir + "/fourfall.hsc", "the player's own table");
    const CommandOutcome r =
        RunProgram(dir, FOURFALL_HEADLESS, "--replay game.rec --table-out out.hsc --shot end.png");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFile(dir + "/fourfall.hsc"), "the player's own table");
    const std::string out = ReadFile(dir + "/out.hsc");
    // Two records of 32 bytes: the recorded one and the one this game adds.
    ASSERT_EQ(out.size(), 64u);
    EXPECT_EQ(out.substr(0, 2), std::string("\x01N", 2));  // the new record, first
    EXPECT_EQ(out.substr(24, 8), "2001 2 3");              // dated by the recorded start
    EXPECT_EQ(out.substr(32), record);                     // the recorded one, byte for byte
    EXPECT_GT(ReadFile(dir + "/end.png").size(), 100u);

    // The same keys at the same times as a key script, on the same table,
    // leave the same table.
    WriteFile(dir + "/fourfall.hsc", record);
    // Each wait is the gap between two recorded times: 3000, then 500 to reach 3.5 s, 1500 to
    // reach 5 s, and so on to 10.2 s. The start is the same instant with two decimals instead of
    // six. This run has no --table-out and changes fourfall.hsc itself, which therefore has to
    // hold the old record first.
    const CommandOutcome s =
        RunProgram(dir, FOURFALL_HEADLESS,
                   "--start '2001-02-03 04:05:06.07' --keys 'wait:3000 Enter "
                   "wait:500 Space wait:1500 Esc wait:1000 x wait:2000 N wait:100 "
                   "Enter wait:900 Esc wait:1000 Esc wait:100 Y wait:100 x'");
    EXPECT_EQ(s.code, 0);
    EXPECT_EQ(ReadFile(dir + "/fourfall.hsc"), out);
    std::filesystem::remove_all(dir);
}

TEST(Replay, TheTemporaryFolderGoesAtEveryEnd) {
    const std::string dir = MakeTempDir();
    std::filesystem::create_directory(dir + "/tmp");
    // "table 0" has no line of hex digits after it; the keys follow directly.
    WriteFile(dir + "/menu.rec", kHead + "table 0\nkey 3.000000 Esc\nkey 3.100000 Y\n");
    // TMPDIR moves the replay's private folder into dir/tmp, where a leftover can be seen.
    const std::string env = "TMPDIR=" + Quote(dir + "/tmp") + " ";
    // Used up, past the limit, and the program's own end.
    EXPECT_EQ(RunIn(dir, env + Quote(FOURFALL_HEADLESS) + " --replay menu.rec"), 125);
    // 100 ms is long before the first key at 3 s, so the limit ends the run while keys are still
    // waiting.
    EXPECT_EQ(RunIn(dir, env + Quote(FOURFALL_HEADLESS) + " --replay menu.rec --max-ms 100"), 124);
    WriteFile(dir + "/close.rec", kHead + "table none\nclose 3.000000\n");
    EXPECT_EQ(RunIn(dir, env + Quote(FOURFALL_HEADLESS) + " --replay close.rec --shot c.png"), 0);
    // Checked once for the three runs above: a folder left by any of them would still be here.
    EXPECT_EQ(Listing(dir + "/tmp"), std::vector<std::string>{});
    // An empty recorded table stays an empty table.
    EXPECT_EQ(RunIn(dir, env + Quote(FOURFALL_HEADLESS) + " --replay menu.rec --table-out t.hsc"),
              125);
    // Existence is tested on its own, because the content expected next is empty and says little
    // about whether the file was made.
    EXPECT_TRUE(std::filesystem::exists(dir + "/t.hsc"));
    EXPECT_EQ(ReadFile(dir + "/t.hsc"), "");
    std::filesystem::remove_all(dir);
}

TEST(Replay, AKeyEntersAtItsTimeAndAFullQueueDropsIt) {
    // Twenty keys at one time in the name field: fifteen fit in the queue.
    const std::string dir = MakeTempDir();
    std::string keys = "key 3.000000 Enter\nkey 3.500000 Space\nkey 5.000000 Esc\nkey 6.000000 x\n";
    // The keys are A to T, all due at 8 s. A to O fill the fifteen places and P to T are lost.
    for (int i = 0; i < 20; ++i) keys += "key 8.000000 " + std::string(1, 'A' + i) + "\n";
    // Enter comes a second later, when the queue has room again; at 8 s it would have been dropped
    // like P to T and the name would not be confirmed.
    keys += "key 9.000000 Enter\nkey 10.000000 Esc\n";
    WriteFile(dir + "/full.rec", kHead + "table none\n" + keys);
    // The table is written out even though the recording runs out before the program has quit.
    EXPECT_EQ(RunProgram(dir, FOURFALL_HEADLESS, "--replay full.rec --table-out t.hsc").code, 125);
    const std::string table = ReadFile(dir + "/t.hsc");
    ASSERT_EQ(table.size(), 32u);
    // The record begins with the name's length, 15, then the fifteen letters: 16 bytes. The
    // literal is split because A to F are hex digits and would otherwise be read as part of the \x
    // escape.
    EXPECT_EQ(table.substr(0, 16),
              "\x0f"
              "ABCDEFGHIJKLMNO");

    // Keys due while the program is busy measuring its speed wait in the
    // queue for the menu, which takes them in turn.
    WriteFile(dir + "/early.rec", kHead + "table none\nkey 0.000000 2\nkey 0.000001 3\n");
    // The picture after keys 2 and 3 must equal the one after 3 alone, so 3 must not be lost and
    // must be taken last.
    const CommandOutcome early =
        RunProgram(dir, FOURFALL_HEADLESS, "--replay early.rec --shot a.png");
    const CommandOutcome script = RunProgram(
        dir, FOURFALL_HEADLESS, "--start '2001-02-03 04:05:06.07' --keys '3' --shot b.png");
    EXPECT_EQ(early.code, 125);
    EXPECT_EQ(script.code, 125);
    EXPECT_EQ(ReadFile(dir + "/a.png"), ReadFile(dir + "/b.png"));
    // The first service call charges 15 us: the key of time 0 enters then.
    const CommandOutcome checked =
        RunProgram(dir, FOURFALL_HEADLESS, "--replay early.rec --check-times");
    EXPECT_EQ(checked.code, 125);
    EXPECT_EQ(checked.err,
              "fourfall-headless: early.rec line 4: the key entered the queue 15 us after its "
              "time\n");
    std::filesystem::remove_all(dir);
}

// The four runs share one folder, so the listing at the end covers them all: old.rec is intact and
// no new file has appeared.
TEST(Record, RefusesAFileItCannotMakeBeforeAnyWindowAndKeepsOneThatExists) {
    const std::string dir = MakeTempDir();
    WriteFile(dir + "/old.rec", "keep me");
    // No display is set: the recording's error must come first.
    const std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ";
    const CommandOutcome exists = RunProgram(dir, FOURFALL_WINDOW, "--record old.rec", env);
    EXPECT_EQ(exists.code, 1);
    EXPECT_EQ(exists.err, "fourfall: old.rec exists; give --overwrite to replace it\n");
    EXPECT_EQ(ReadFile(dir + "/old.rec"), "keep me");
    const CommandOutcome missing =
        RunProgram(dir, FOURFALL_WINDOW, "--record no/such/dir.rec", env);
    EXPECT_EQ(missing.code, 1);
    // Only the start is compared; the reason after the colon is left open.
    EXPECT_EQ(missing.err.rfind("fourfall: cannot create no/such/dir.rec: ", 0), 0u) << missing.err;
    EXPECT_EQ(std::count(missing.err.begin(), missing.err.end(), '\n'), 1);
    // --overwrite without --record, and --record without a file name, are usage errors with code
    // 64, unlike the 1 for a file that cannot be made.
    EXPECT_EQ(RunProgram(dir, FOURFALL_WINDOW, "--overwrite", env).code, 64);
    EXPECT_EQ(RunProgram(dir, FOURFALL_WINDOW, "--record", env).code, 64);
    EXPECT_EQ(Listing(dir), std::vector<std::string>{"old.rec"});
    std::filesystem::remove_all(dir);
}

// Root opens any file: a read-only table is tried as user 65534 then.
std::string AsOrdinaryUser() {
    // A prefix for a shell command, with its own trailing space, or empty when the tests already
    // run as an ordinary user. --clear-groups drops root's extra groups, which could otherwise
    // still give access.
    return geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
}

// A folder the ordinary user of AsOrdinaryUser may write in.
std::string SharedTempDir() {
    const std::string dir = MakeTempDir();
    // Changing the owner needs root, and without root the folder already belongs to the user who
    // runs the program. It aborts because gtest's ASSERT macros cannot be used in a function that
    // returns a value.
    if (geteuid() == 0 && chown(dir.c_str(), 65534, 65534) != 0) std::abort();
    return dir;
}

// Compares a replay of "table unusable" with live runs beside two tables that cannot be used, at
// three moments: the exit code and the picture must agree.
TEST(Replay, AnUnusableTableTakesTheCourseOfOneTheGameLeavesAlone) {
    // L with no score yet, a game whose score would earn a place, L again
    // with that score, and quitting: a table the game leaves alone shows
    // nothing, asks no name and stays as it was.
    const std::string keys =
        "key 3.000000 L\nkey 3.500000 Enter\nkey 4.000000 Space\nkey 5.500000 Esc\n"
        "key 6.500000 x\nkey 10.000000 L\nkey 11.000000 Esc\nkey 11.100000 Y\nkey 11.200000 x\n";
    // The same keys as waits: 3000, 3500, 4000, 5500, 6500, 10000, 11000, 11100 and 11200 ms. A
    // time changed in one list must be changed in the other, or the pictures may differ.
    const std::string script =
        "--start '2001-02-03 04:05:06.07' --keys 'wait:3000 L wait:500 Enter wait:500 Space "
        "wait:1500 Esc wait:1000 x wait:3500 L wait:1000 Esc wait:100 Y wait:100 x'";
    const std::string dir = SharedTempDir();
    WriteFile(dir + "/unusable.rec", kHead + "table unusable\n" + keys);
    WriteFile(dir + "/none.rec", kHead + "table none\n" + keys);
    const std::string record = ScoreRecordBytes("Old", 1, "1999 1 1");
    const std::string readOnly = SharedTempDir(), dangling = SharedTempDir();
    WriteFile(readOnly + "/fourfall.hsc", record);
    // Owner, group and others get the same bits, so the file is read-only both for a plain user
    // who owns it and for user 65534 when root made it.
    ASSERT_EQ(chmod((readOnly + "/fourfall.hsc").c_str(), 0444), 0);
    // The link's target lies in a folder that does not exist, so opening it fails even when
    // creating a file is allowed.
    ASSERT_EQ(symlink("gone/away", (dangling + "/fourfall.hsc").c_str()), 0);

    // After the game, after the second L, and at the end.
    for (const char* cut : {"--max-ms 9500", "--max-ms 10500", ""}) {
        SCOPED_TRACE(cut);
        const std::string shot = std::string(" --shot s.png ") + cut;
        const CommandOutcome replay =
            RunProgram(dir, FOURFALL_HEADLESS, "--replay unusable.rec --table-out t.hsc" + shot);
        const std::string replayed = ReadFile(dir + "/s.png");
        // Without this, two missing or empty pictures could pass as equal.
        ASSERT_GT(replayed.size(), 100u);
        // *cut is the first character: zero for the empty cut, which ends normally with 0, while
        // the two with a limit end with 124.
        EXPECT_EQ(replay.code, *cut ? 124 : 0) << replay.err;
        EXPECT_FALSE(std::filesystem::exists(dir + "/t.hsc"));  // it ends with no table
        for (const std::string& table : {readOnly, dangling}) {
            const CommandOutcome run = RunCapturing(
                table, AsOrdinaryUser() + Quote(FOURFALL_HEADLESS) + " " + script + shot);
            EXPECT_EQ(run.code, replay.code) << table << run.err;
            // EXPECT_TRUE on the comparison keeps the bytes of two pictures out of a failure
            // message.
            EXPECT_TRUE(ReadFile(table + "/s.png") == replayed) << table;
            // Removed so that the next cut cannot be compared with an old picture, and so that the
            // listings at the end show just the table.
            std::filesystem::remove(table + "/s.png");
        }
        // A usable table would have asked a name after the game.
        RunProgram(dir, FOURFALL_HEADLESS, "--replay none.rec" + shot);
        // The counter-check: if a usable table gave this picture too, the equalities above would
        // prove nothing. This run overwrites s.png, so replayed had to be read before it.
        EXPECT_FALSE(ReadFile(dir + "/s.png") == replayed);
    }
    // Nothing was written beside either table, and neither changed.
    EXPECT_EQ(ReadFile(readOnly + "/fourfall.hsc"), record);
    EXPECT_EQ(Listing(readOnly), std::vector<std::string>{"fourfall.hsc"});
    EXPECT_EQ(Listing(dangling), std::vector<std::string>{"fourfall.hsc"});
    // A write through the link would have needed this folder, so it must still be absent.
    EXPECT_FALSE(std::filesystem::exists(dangling + "/gone"));
    std::filesystem::remove_all(dir);
    std::filesystem::remove_all(readOnly);
    std::filesystem::remove_all(dangling);
}

TEST(Record, RecordsATableTheGameLeavesAloneAsUnusable) {
    // The recording is written before the window opens, so a run with no
    // display leaves its start behind; a write-only table no longer refuses
    // the recording.
    const std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ";
    const std::string writeOnly = SharedTempDir(), dangling = SharedTempDir();
    WriteFile(writeOnly + "/fourfall.hsc", ScoreRecordBytes("Old", 1, "1999 1 1"));
    // Write permission for everyone and read permission for no one: the program, run as an
    // ordinary user, cannot read the scores to record them.
    ASSERT_EQ(chmod((writeOnly + "/fourfall.hsc").c_str(), 0222), 0);
    ASSERT_EQ(symlink("gone/away", (dangling + "/fourfall.hsc").c_str()), 0);
    for (const std::string& table : {writeOnly, dangling}) {
        const CommandOutcome r = RunCapturing(
            table, env + AsOrdinaryUser() + Quote(FOURFALL_WINDOW) + " --record s.rec");
        // The 1 comes from the missing display; the next two checks tell it apart from a refusal
        // because of the table.
        EXPECT_EQ(r.code, 1) << table;
        EXPECT_EQ(r.err.find("score table"), std::string::npos) << r.err;
        EXPECT_NE(r.out.find("no display"), std::string::npos) << r.out;
        // The newlines on both sides make this match a whole line of the recording, not part of
        // one.
        EXPECT_NE(ReadFile(table + "/s.rec").find("\ntable unusable\n"), std::string::npos)
            << ReadFile(table + "/s.rec");
    }
    std::filesystem::remove_all(writeOnly);
    std::filesystem::remove_all(dangling);
}

}  // namespace
