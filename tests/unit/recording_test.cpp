// The recording format: what the writer puts down the reader gives back.
#include "platform/recording.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "platform/calendar.h"
#include "platform/files.h"
#include "platform/key_names.h"
#include "support/test_support.h"

namespace {

// Takes keystrokes, whole recordings and score tables through their text form and back, and
// compares what returns with what went in. Recordings are made in two ways: StartRecording,
// RecordKey and RecordClose write a file step by step for LoadRecording, while FormatRecording
// builds the text in memory for ParseRecording. RecordKey and RecordClose take no handle, so they
// rely on the StartRecording before them. ReadTableForRecording fills the table part of a
// Recording from a score file, and the last tests hold the format to its limits and check how odd
// bytes are shown.
TEST(KeyNames, EveryKeystrokeReadsBackAsItself) {
    for (int ch = 1; ch < 256; ++ch) {
        uint8_t c = 0, s = 1;
        const std::string name = KeyName(static_cast<uint8_t>(ch), 0);
        ASSERT_TRUE(KeyFromName(name, c, s)) << name;
        EXPECT_EQ(c, ch) << name;
        EXPECT_EQ(s, 0) << name;
        EXPECT_EQ(name.find_first_of(" \t\r\n"), std::string::npos) << name;
    }
    for (int scan = 0; scan < 256; ++scan) {
        uint8_t c = 1, s = 0;
        const std::string name = KeyName(0, static_cast<uint8_t>(scan));
        ASSERT_TRUE(KeyFromName(name, c, s)) << name;
        EXPECT_EQ(c, 0) << name;
        EXPECT_EQ(s, scan) << name;
    }
    EXPECT_EQ(KeyName(13, 28), "Enter");
    EXPECT_EQ(KeyName(0, 75), "Left");
    EXPECT_EQ(KeyName('#', 0), "#");
    EXPECT_EQ(KeyName(200, 0), "chr:200");
}

// Follows one recording from its start through each key to the close, then tries to start another
// at the same path.
TEST(RecordingFile, WrittenKeyByKeyAndReadBackWhole) {
    const std::string dir = MakeTempDir();
    const std::string path = dir + "/s.rec";
    Recording start;
    start.startDays = DaysFromCivil(2026, 12, 31);
    start.startTodUs = 86399999999;  // a microsecond before midnight
    start.hasTable = true;
    // The 70 bytes all differ and wrap past 255, the eighth being 259 - 256 = 3, so the table is
    // tested as raw bytes and not as text. At 32 bytes a line they also leave a last line of only
    // 6.
    for (int i = 0; i < 70; ++i) start.table += static_cast<char>(i * 37);
    std::string error;
    ASSERT_TRUE(StartRecording(path, false, start, error)) << error;
    // Two keys share the microsecond 1, so equal times must be accepted and keep their order. The
    // last one, 123456789, must come out as 123.456789 with no digit lost.
    const RecordedKey keys[] = {{0, 'a', 0}, {1, 0, 72}, {1, 13, 0}, {123456789, 200, 0}};
    for (const RecordedKey& k : keys) {
        RecordKey(k.us, k.ch, k.scan);
        // Each line is in the file as soon as its key came.
        Recording sofar;
        // The file has no close line yet, so a recording cut off at this point must still load.
        ASSERT_TRUE(LoadRecording(path, sofar, error)) << error;
        ASSERT_FALSE(sofar.keys.empty());
        EXPECT_EQ(sofar.keys.back().us, k.us);
    }
    RecordClose(987654321);
    const std::string text = ReadFile(path);
    // The newline in front ties each match to the start of a line.
    EXPECT_NE(text.find("\nstart 2026-12-31 23:59:59.999999\ntable 70\n"), std::string::npos);
    EXPECT_NE(text.find("\nkey 0.000000 a\nkey 0.000001 Up\nkey 0.000001 Enter\n"
                        "key 123.456789 chr:200\nclose 987.654321\n"),
              std::string::npos);

    Recording back;
    ASSERT_TRUE(LoadRecording(path, back, error)) << error;
    EXPECT_EQ(back.startDays, start.startDays);
    EXPECT_EQ(back.startTodUs, start.startTodUs);
    EXPECT_TRUE(back.hasTable);
    EXPECT_EQ(back.table, start.table);
    ASSERT_EQ(back.keys.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(back.keys[i].us, keys[i].us);
        EXPECT_EQ(back.keys[i].ch, keys[i].ch);
        // The scan code counts only when ch is 0, as for Up with scan 72; a key with a character
        // reads back with scan 0.
        EXPECT_EQ(back.keys[i].scan, keys[i].ch ? 0 : keys[i].scan);
    }
    EXPECT_EQ(back.closeUs, 987654321);

    // An existing file is kept unless it may be replaced.
    EXPECT_FALSE(StartRecording(path, false, start, error));
    // The refused start must not have cut the file short or added to it.
    EXPECT_EQ(ReadFile(path), text);
    // back still holds the old table and four keys, so the checks below also show that loading
    // clears what was there before.
    Recording empty;
    ASSERT_TRUE(StartRecording(path, true, empty, error)) << error;
    ASSERT_TRUE(LoadRecording(path, back, error)) << error;
    EXPECT_FALSE(back.hasTable);
    EXPECT_TRUE(back.keys.empty());
    std::filesystem::remove_all(dir);
}

TEST(RecordingFile, CommentsBlankLinesAndCarriageReturnsAreLeftAside) {
    Recording r;
    std::string error;
    ASSERT_TRUE(
        ParseRecording("fourfall recording 1\r\n# shared by Ann\n\nstart 2001-02-03 "
                       "04:05:06.070000\r\ntable 3\n  0a0B \nff\n   # keys\nkey "
                       "1.000000   Space\n",
                       r, error))
        << error;
    // The count of 3 spans two lines of hex digits, 0a0B and ff, in either case and with blanks
    // around them.
    EXPECT_EQ(r.table, "\x0a\x0b\xff");
    ASSERT_EQ(r.keys.size(), 1u);
    EXPECT_EQ(r.keys[0].ch, ' ');
    // With no close line the closing time is -1, which cannot be mistaken for a close at 0.
    EXPECT_EQ(r.closeUs, -1);
}

TEST(RecordingFile, TheTableIsRecordedAsTheGameWillFindIt) {
    // The game leaves alone a file it cannot open for reading and writing,
    // and a link that points nowhere: the recording says so, whoever runs it.
    enum Expect { None, Bytes, Unusable };
    const std::string record = ScoreRecordBytes("Ann", 120, "2001 2 3");
    const bool root = geteuid() == 0;
    struct Case {
        const char* what;
        // Puts the case's file, link or folder at the given name; it runs before the switch of
        // user, with the rights of the test itself.
        std::function<void(const std::string& name)> make;
        bool asOrdinaryUser;  // root opens any file: these run as user 65534
        Expect expect;
    };
    const Case cases[] = {
        {"no file", [](const std::string&) {}, false, None},
        {"a file", [&](const std::string& n) { WriteFile(n, record); }, false, Bytes},
        {"an empty file", [](const std::string& n) { WriteFile(n, ""); }, false, Bytes},
        {"a link to a file",
         [&](const std::string& n) {
             WriteFile(n + ".real", record);
             ASSERT_EQ(symlink((n + ".real").c_str(), n.c_str()), 0);
         },
         false, Bytes},
        {"a read-only file",
         [&](const std::string& n) {
             WriteFile(n, record);
             ASSERT_EQ(chmod(n.c_str(), 0444), 0);
         },
         true, Unusable},
        {"a write-only file",
         [&](const std::string& n) {
             WriteFile(n, record);
             ASSERT_EQ(chmod(n.c_str(), 0200), 0);
         },
         true, Unusable},
        {"a link that points nowhere",
         [](const std::string& n) { ASSERT_EQ(symlink("gone/away", n.c_str()), 0); }, false,
         Unusable},
        {"a link to itself",
         [](const std::string& n) { ASSERT_EQ(symlink(n.c_str(), n.c_str()), 0); }, false,
         Unusable},
        {"a folder",
         [](const std::string& n) { ASSERT_TRUE(std::filesystem::create_directory(n)); }, false,
         Unusable},
        {"a file the system fails to open",
         [&](const std::string& n) {
             WriteFile(n, record);
             // Armed only after WriteFile, so that the failure meets the open in
             // ReadTableForRecording and not the one that prepares the file.
             FailOpenForTest(1, EIO);
         },
         false, Unusable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = MakeTempDir();
        if (root) {
            // User 65534 must be able to reach the file, so that a refusal comes from the file's
            // own mode and not from the folder.
            ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
        }
        const std::string name = dir + "/fourfall.hsc";
        c.make(name);
        Recording start;
        start.hasTable = true;  // each call sets all of the table
        start.table = "stale";
        std::string error;
        const bool asUser = c.asOrdinaryUser && root;
        if (asUser) {
            ASSERT_EQ(seteuid(65534), 0);
        }
        const bool read = ReadTableForRecording(name, start, error);
        // Go back to root before any check can leave the test. If that fails, the tests after this
        // one would run as the wrong user, so the whole run stops.
        if (asUser && seteuid(0) != 0) std::abort();
        // Disarm the failing open in every case, so that it cannot reach the reads below or a
        // later test.
        FailOpenForTest(0, 0);
        // A table that cannot be used is a result to record, not an error, so the call succeeds in
        // all these cases.
        ASSERT_TRUE(read) << error;
        // An empty file counts as a table of no bytes, which is not the same as no file.
        EXPECT_EQ(start.hasTable, c.expect == Bytes);
        EXPECT_EQ(start.tableUnusable, c.expect == Unusable);
        EXPECT_EQ(start.table, c.expect == Bytes ? ReadFile(name) : "");
        // The header says it in its own line and reads back the same.
        const std::string text = FormatRecording(start);
        // For a table with bytes only the start of the line is matched, because the count after it
        // differs from case to case.
        const char* line = c.expect == None       ? "\ntable none\n"
                           : c.expect == Unusable ? "\ntable unusable\n"
                                                  : "\ntable ";
        EXPECT_NE(text.find(line), std::string::npos) << text;
        Recording back;
        ASSERT_TRUE(ParseRecording(text, back, error)) << error;
        EXPECT_EQ(back.hasTable, start.hasTable);
        EXPECT_EQ(back.tableUnusable, start.tableUnusable);
        EXPECT_EQ(back.table, start.table);
        std::filesystem::remove_all(dir);
    }

    // A table that opens but is too large to record refuses the recording.
    const std::string dir = MakeTempDir();
    // One byte past the limit; the next test takes a table of exactly MaxRecordedTable bytes.
    WriteFile(dir + "/fourfall.hsc", std::string(MaxRecordedTable + 1, 'x'));
    Recording start;
    std::string error;
    EXPECT_FALSE(ReadTableForRecording(dir + "/fourfall.hsc", start, error));
    EXPECT_EQ(error, "the score table " + dir + "/fourfall.hsc is too large to record");
    std::filesystem::remove_all(dir);
}

TEST(RecordingLimits, TheLongestSessionTheWindowCanWriteIsTaken) {
    // Every key at the limit, each written as the longest key word, at the
    // latest time, with the largest table: the file still fits in the bytes.
    Recording r;
    r.startDays = DaysFromCivil(2026, 12, 24);
    r.hasTable = true;
    r.table.assign(MaxRecordedTable, '\xff');
    // Character 8 is written as Backspace and its scan code 14 is dropped. The latest time is
    // 172800 seconds, or 48 hours.
    r.keys.assign(kRecordingLimits.keys, RecordedKey{kRecordingLimits.lastUs, 8, 14});
    r.closeUs = kRecordingLimits.lastUs;
    const std::string text = FormatRecording(r);
    EXPECT_LE(text.size(), kRecordingLimits.bytes);
    EXPECT_NE(text.find("key 172800.000000 Backspace\n"), std::string::npos);
    Recording back;
    std::string error;
    ASSERT_TRUE(ParseRecording(text, back, error)) << error;
    EXPECT_EQ(back.keys.size(), kRecordingLimits.keys);
    EXPECT_EQ(back.table, r.table);
    EXPECT_EQ(back.closeUs, r.closeUs);
    // Lines 1 to 4 are the head; the table's lines follow.
    EXPECT_EQ(back.keys.back().line, 4 + MaxRecordedTable / 32 + kRecordingLimits.keys);
    // A key more is one too many.
    r.keys.push_back(r.keys.back());
    // The extra key stands one line below the last allowed one, and the error must name that line.
    EXPECT_FALSE(ParseRecording(FormatRecording(r), back, error));
    EXPECT_EQ(error, "line " +
                         std::to_string(4 + MaxRecordedTable / 32 + kRecordingLimits.keys + 1) +
                         ": more than the 120000 keys a recording may hold");
    // back held the full list from the parse before, so a failed parse must empty it.
    EXPECT_TRUE(back.keys.empty());
}

TEST(RecordingLimits, ExcerptsShowEveryByteThatIsNotPrintableEscaped) {
    struct Case {
        // A std::string and not a char pointer, because one case has a zero byte in the middle.
        std::string text;
        const char* shown;
    };
    // The cut comes after 40 bytes of the text, not 40 characters shown: 39 x and an escape byte
    // give 43 characters before the dots.
    const Case cases[] = {
        {"Enter", "Enter"},
        {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},
        {"\x1b[2J\r\n\t", "\\x1b[2J\\x0d\\x0a\\x09"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\\x1b", "\\x5cx1b"},  // a backslash cannot pass for an escape
        {"\x7f\x80\xff~ ", "\\x7f\\x80\\xff~ "},
        {std::string(40, 'x'), "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
        {std::string(41, 'x'), "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx..."},
        {std::string(39, 'x') + "\x1b[2J", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\\x1b..."},
    };
    for (const Case& c : cases) EXPECT_EQ(PrintableExcerpt(c.text), c.shown) << c.shown;
    // A limit of 0 means no cut: 100 bytes at 4 characters each give 400, with no dots added.
    EXPECT_EQ(PrintableExcerpt(std::string(100, '\x1b'), 0).size(), 400u);
}

}  // namespace
