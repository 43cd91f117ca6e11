// Recordings as a stranger might send them, through both programs: each is
// refused at once with exit code 64 and one short printable line, and
// nothing is written anywhere; the largest the reader takes is taken.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "support/test_support.h"

namespace {

const std::string kHead =
    "fourfall recording 1\n"
    "start 2001-02-03 04:05:06.070000\n"
    "table none\n";

// Keys a, b, c, ... a tenth of a second apart from 0.1 s, on lines 4 on.
std::string Keys(size_t count) {
    std::string text;
    // No line is longer than 20 bytes: even the last of 120,000 keys, "key 12000.000000 j" with
    // its newline, takes 19. One reservation therefore holds the whole text.
    text.reserve(count * 20);
    char line[40];
    for (size_t i = 0; i < count; ++i) {
        // Whole seconds and tenths are worked out in integers, so no rounding can creep into the
        // six decimals. i = 0 gives "key 0.100000 a", i = 9 gives "key 1.000000 j", and i = 26
        // gives "key 2.700000 a", where the letters start over. 120,001 keys still end near 12,000
        // s, far below 48 hours, so only their count can be refused.
        std::snprintf(line, sizeof line, "key %zu.%06zu %c\n", (i + 1) / 10, (i + 1) % 10 * 100000,
                      static_cast<char>('a' + i % 26));
        text += line;
    }
    return text;
}

// A recording exactly at every limit: 120,000 keys, a line of 4096 bytes,
// the close at 48 hours, and comment lines up to 8 MiB.
std::string AtEveryLimit() {
    // The "#" and 4095 dashes make 4096 bytes; the newline is not counted in a line's length.
    std::string text = kHead + "#" + std::string(4095, '-') + "\n" + Keys(120000);
    const std::string close = "close 172800.000000\n";
    // Fills the space before the close line with comments, so that the text ends at exactly 8 MiB
    // with the close as its last line.
    while (text.size() + close.size() < (8u << 20)) {
        const size_t left = (8u << 20) - text.size() - close.size();
        // 4097 is a full line of 4096 bytes plus its newline. The last round takes whatever is
        // left, which may be less.
        const size_t line = std::min<size_t>(left, 4097);
        // "#", line - 2 signs and the newline add up to exactly line bytes. With one byte left
        // there is no room for "#", so a bare newline fills it.
        text += line > 1 ? "#" + std::string(line - 2, '=') + "\n" : "\n";
    }
    return text + close;
}

// One refused input: how to create it, and the exact text both programs must print about it. The
// program's own name is left out of the text because it differs between the two.
struct Hostile {
    const char* what;
    std::function<void(const std::string& path)> make;  // puts it at path
    std::string line;                                   // the refusal after "PROGRAM: "
};

// Overwrites one byte and keeps the length, so the text goes on after the NUL. It takes a
// std::string because a C string would end there.
std::string WithNul(std::string text, size_t at) {
    text[at] = '\0';
    return text;
}

void WriteText(const std::string& path, const std::string& text) { WriteFile(path, text); }

// Captures the text by value: the callers pass temporaries that are gone by the time the test loop
// calls the function.
std::function<void(const std::string&)> Holding(const std::string& text) {
    return [text](const std::string& path) { WriteText(path, text); };
}

// Keeps only the pointer, so the target must outlive the returned function, as the string literals
// passed here do.
std::function<void(const std::string&)> Link(const char* target) {
    return [target](const std::string& path) { EXPECT_EQ(::symlink(target, path.c_str()), 0); };
}

}  // namespace

TEST(HostileRecording, EachIsRefusedAtOnceInOneShortEscapedLineAndNothingIsWritten) {
    // Terminal sequences that set the window title and clear the screen. Printed raw, they would
    // act on the terminal of whoever reads the message.
    const std::string esc = "\x1b]0;pwned\x07\x1b[2J";
    // The same bytes as they must be printed: control bytes become \x and two hex digits,
    // printable characters stay.
    const std::string shown = "\\x1b]0;pwned\\x07\\x1b[2J";
    // At 4 MiB the file stays under the 8 MiB limit, so the line length has to refuse it. The
    // message quotes just 40 characters: the 13 of "key 1.000000 " and 27 of the A's.
    const std::string longWord(4 << 20, 'A');
    std::vector<Hostile> cases = {
        {"a FIFO that never writes",
         [](const std::string& p) { EXPECT_EQ(::mkfifo(p.c_str(), 0644), 0); },
         "in.rec: not a regular file, as a recording is"},
        {"a link to /dev/zero", Link("/dev/zero"), "in.rec: not a regular file, as a recording is"},
        {"a link to /dev/urandom", Link("/dev/urandom"),
         "in.rec: not a regular file, as a recording is"},
        {"a folder",
         [](const std::string& p) { EXPECT_TRUE(std::filesystem::create_directory(p)); },
         "in.rec: not a regular file, as a recording is"},
        {"nothing", [](const std::string&) {}, "cannot read in.rec: No such file or directory"},
        {"a sparse 1 GiB file",
         [](const std::string& p) {
             WriteText(p, kHead);
             // Extends the file with a hole that takes up no real disk space. The valid head stays
             // in front, so the size is the only thing to refuse.
             EXPECT_EQ(::truncate(p.c_str(), 1 << 30), 0);
         },
         "in.rec: larger than the 8 MiB a recording may hold"},
        {"one byte over 8 MiB",
         [](const std::string& p) {
             std::string text = AtEveryLimit();
             // The close line is 20 bytes long, so the extra newline lands right before it and
             // leaves it whole at the end.
             text.insert(text.size() - 20, "\n");
             WriteText(p, text);
         },
         "in.rec: larger than the 8 MiB a recording may hold"},
        {"one key over 120,000", Holding(kHead + Keys(120001)),
         "in.rec line 120004: more than the 120000 keys a recording may hold"},
        {"a line of 4097 bytes", Holding(kHead + "#" + std::string(4096, '-') + "\n"),
         "in.rec line 4: longer than the 4096 bytes a line may hold: \"#" + std::string(39, '-') +
             "...\""},
        {"a key a microsecond past 48 hours", Holding(kHead + "key 172800.000001 a\n"),
         "in.rec line 4: time 172800.000001 is past the 172800.000000 s (48 hours) a recording "
         "may last"},
        {"a close a microsecond past 48 hours",
         Holding(kHead + "key 1.000000 a\nclose 172800.000001\n"),
         "in.rec line 5: time 172800.000001 is past the 172800.000000 s (48 hours) a recording "
         "may last"},
        {"a key word of 4 MiB", Holding(kHead + "key 1.000000 " + longWord + "\n"),
         "in.rec line 4: longer than the 4096 bytes a line may hold: \"key 1.000000 " +
             std::string(27, 'A') + "...\""},
        {"a long key word", Holding(kHead + "key 1.000000 " + std::string(4000, 'A') + "\n"),
         "in.rec line 4: unknown key \"" + std::string(40, 'A') + "...\""},
        {"escape sequences as a line", Holding(kHead + esc + "\n"),
         "in.rec line 4: unknown line \"" + shown + "\""},
        {"escape sequences as a key", Holding(kHead + "key 1.000000 " + esc + "\n"),
         "in.rec line 4: unknown key \"" + shown + "\""},
        {"escape sequences as a time", Holding(kHead + "key " + esc + " a\n"),
         "in.rec line 4: bad time \"" + shown + "\" (seconds with six decimals, as 12.345678)"},
        {"a backslash and bytes past ~", Holding(kHead + "key 1.000000 \\\x7f\xff\n"),
         "in.rec line 4: unknown key \"\\x5c\\x7f\\xff\""},
        {"escape sequences on the first line", Holding(esc + "\n" + kHead),
         "in.rec line 1: not a Fourfall recording (it must begin with \"fourfall recording 1\")"},
        // Right before these limits, and still so.
        {"a 13-digit time", Holding(kHead + "key 1000000000000.000000 a\n"),
         "in.rec line 4: bad time \"1000000000000.000000\" (seconds with six decimals, as "
         "12.345678)"},
        {"a NUL byte in the start line", Holding(WithNul(kHead, kHead.find("start ") + 5)),
         "in.rec line 2: expected \"start YYYY-MM-DD HH:MM:SS.ffffff\""},
        {"an empty file", Holding(""),
         "in.rec line 1: not a Fourfall recording (it must begin with \"fourfall recording 1\")"},
        {"a cut line", Holding(kHead + "key 1.0"), "in.rec line 4: truncated: the line has no end"},
        {"an unknown version", Holding("fourfall recording 2\n"),
         "in.rec line 1: a recording format this program does not read (it reads \"fourfall "
         "recording 1\")"},
        {"a table over 1 MiB",
         Holding("fourfall recording 1\nstart 2001-02-03 04:05:06.070000\ntable 1048577\n"),
         "in.rec line 3: the table's size must be none, unusable or 0..1048576 bytes"},
        {"times going back", Holding(kHead + "key 2.000000 a\nkey 1.000000 b\n"),
         "in.rec line 5: time 1.000000 goes back before 2.000000"},
    };
    if (::geteuid() != 0) {
        // Root reads a file whatever its mode.
        cases.push_back({"an unreadable file",
                         [](const std::string& p) {
                             WriteText(p, kHead);
                             EXPECT_EQ(::chmod(p.c_str(), 0), 0);
                         },
                         "cannot read in.rec: Permission denied"});
    }
    for (const Hostile& c : cases) {
        const std::string dir = MakeTempDir();
        std::filesystem::create_directory(dir + "/tmp");
        c.make(dir + "/in.rec");
        // Taken after the input is made, so in.rec and tmp belong to it and any further entry is
        // something a program wrote.
        const std::vector<std::string> before = Listing(dir);
        for (const std::string program : {FOURFALL_HEADLESS, FOURFALL_WINDOW}) {
            const bool headless = program == FOURFALL_HEADLESS;
            // The headless run also asks for a screenshot, a sound log and a table, so a refusal
            // that came after opening an output would show up in the listing.
            const std::string name = headless ? "fourfall-headless" : "fourfall";
            // A reader that waits on the FIFO would hang: 124 after 30 s.
            const CommandOutcome r = RunCapturing(
                dir, "TMPDIR=" + Quote(dir + "/tmp") + " timeout 30 " + Quote(program) +
                         (headless ? " --replay in.rec --shot s.png --sound-log s.txt "
                                     "--table-out t.hsc"
                                   : " --replay in.rec"));
            EXPECT_EQ(r.code, 64) << name << ", " << c.what << ": " << r.err.substr(0, 200);
            EXPECT_EQ(r.out, "") << name << ", " << c.what;
            EXPECT_EQ(r.err, name + ": " + c.line + "\n") << name << ", " << c.what;
            EXPECT_LE(r.err.size(), 160u) << name << ", " << c.what;
            // The last byte is left out because it is the newline that ends the message.
            EXPECT_TRUE(std::all_of(r.err.begin(), r.err.end() - 1,
                                    [](char ch) { return ch >= ' ' && ch <= '~'; }))
                << name << ", " << c.what;
            EXPECT_EQ(Listing(dir), before) << name << ", " << c.what;
            EXPECT_EQ(Listing(dir + "/tmp"), std::vector<std::string>{}) << name << ", " << c.what;
        }
        std::filesystem::remove_all(dir);
    }
}

TEST(HostileRecording, AFileNameIsShownEscapedToo) {
    const std::string dir = MakeTempDir();
    const std::string file = "a\x1b]0;pwned\x07\\.rec";
    WriteFile(dir + "/" + file, "not a recording\n");
    for (const std::string program : {FOURFALL_HEADLESS, FOURFALL_WINDOW}) {
        const CommandOutcome r = RunCapturing(dir, Quote(program) + " --replay " + Quote(file));
        EXPECT_EQ(r.code, 64);
        // Cuts off the program's name, so one expected text serves both programs.
        EXPECT_EQ(r.err.substr(r.err.find(':')),
                  ": a\\x1b]0;pwned\\x07\\x5c.rec line 1: not a Fourfall recording (it must begin "
                  "with \"fourfall recording 1\")\n");
    }
    std::filesystem::remove_all(dir);
}

TEST(HostileRecording, TheLargestTheReaderTakesIsTaken) {
    // At 8 MiB, 120,000 keys, a line of 4096 bytes and the close at 100
    // hours: the headless runner starts it (and ends at --max-ms), the
    // window gets as far as its display, which there is none of here.
    const std::string dir = MakeTempDir();
    std::filesystem::create_directory(dir + "/tmp");
    const std::string text = AtEveryLimit();
    // Makes sure the text really sits on the size limit; a shorter one would be accepted without
    // testing it.
    ASSERT_EQ(text.size(), 8u << 20);
    WriteFile(dir + "/in.rec", text);
    const std::string env = "TMPDIR=" + Quote(dir + "/tmp") + " ";
    const CommandOutcome h =
        RunCapturing(dir, env + Quote(FOURFALL_HEADLESS) + " --replay in.rec --max-ms 1");
    // 124 means the time limit ended a run that had started; a refused recording would give 64.
    EXPECT_EQ(h.code, 124) << h.err;
    EXPECT_EQ(h.err, "");
    const CommandOutcome w =
        RunCapturing(dir, env + "DISPLAY= WAYLAND_DISPLAY= SDL_VIDEODRIVER=x11 " +
                              Quote(FOURFALL_WINDOW) + " --replay in.rec");
    EXPECT_EQ(w.code, 1) << w.err;
    // rfind from position 0 can match only at the start, so this checks how the output begins and
    // leaves the rest open.
    EXPECT_EQ(w.out.rfind("Startup: no display could be opened", 0), 0u) << w.out;
    EXPECT_EQ(w.err, "");
    EXPECT_EQ(Listing(dir + "/tmp"), std::vector<std::string>{});
    std::filesystem::remove_all(dir);
}
