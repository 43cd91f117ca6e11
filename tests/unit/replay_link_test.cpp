// Replay links: what the page makes, both programs read back, and a link
// from anyone is refused in one line when it is damaged, cut or too large.
#include "platform/replay_link.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kText =
    "fourfall recording 1\n"
    "start 2000-01-01 12:00:00.000000\n"
    "table 2\n"
    "ff00\n"
    "key 5.766506 Enter\n"
    "key 6.106306 9\n"
    "key 6.546906 Space\n"
    "close 11.879759\n";

std::string Fragment(const std::string& text) { return MakeReplayFragment(text); }

// The deflated bytes of a link, and a link of other bytes.
std::string Deflated(const std::string& text) {
    // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void. The
    // 8 skips "#replay=".
    std::string bytes;
    EXPECT_TRUE(DecodeBase64Url(Fragment(text).substr(8), bytes));
    return bytes;
}
// Skips the deflating that MakeReplayFragment does, so a case can carry bytes that are no valid
// deflate stream.
std::string LinkOf(const std::string& bytes) { return "#replay=" + EncodeBase64Url(bytes); }

// A recording of exactly size bytes: comment lines fill it up.
std::string RecordingOfSize(size_t size) {
    // These three lines take 65 bytes, so size must be at least that or the final resize cuts into
    // them.
    std::string text = "fourfall recording 1\nstart 2000-01-01 12:00:00.000000\ntable none\n";
    // Long runs of one letter deflate to very little: even 32 MiB of them must fit a link, so that
    // the recording's limit refuses it and not the link's.
    const std::string line = "#" + std::string(4000, 'x') + "\n";
    while (text.size() + line.size() <= size) text += line;
    // This line comes out one byte too long. With 10 bytes left it is "#", nine y and a newline,
    // 11 in all; the resize drops the newline and the last y is then overwritten with a new one.
    // When nothing is left, both steps change nothing.
    if (text.size() < size) text += "#" + std::string(size - text.size() - 1, 'y').append("\n");
    text.resize(size);
    text.back() = '\n';
    return text;
}

// Only the form of the argument counts here: "#replay=" with no data is still a link, and it is
// the loading that refuses it.
TEST(ReplayLink, ArgumentsThatAreLinks) {
    struct Case {
        const char* argument;
        bool link;
    } const cases[] = {
        {"#replay=AAAA", true},
        {"#replay=", true},
        {"https://example.org/fourfall/#replay=AAAA", true},
        {"http://127.0.0.1:8000/index.html?start=x#replay=AAAA", true},
        {"https://example.org/fourfall/", false},  // an address without one: a file's name
        {"https://example.org/fourfall/#other", false},
        {"ftp://example.org/#replay=AAAA", false},
        {"./#replay=AAAA", false},  // a file that happens to be named so
        {"game.rec", false},
        {"#replay", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsReplayLink(c.argument), c.link) << c.argument;
}

TEST(ReplayLink, ReadBackOrRefusedInOneLine) {
    const std::string fragment = Fragment(kText);
    ASSERT_EQ(fragment.rfind("#replay=", 0), 0u);
    const std::string data = fragment.substr(8);
    std::string bad = fragment;
    // The offset steps over the prefix and lands in the middle of the data, so the character check
    // has to look past the start.
    bad[8 + data.size() / 2] = '+';  // base64's, not base64url's
    const std::string over = RecordingOfSize(kRecordingLimits.bytes + 1);
    // Sizes are tried on both sides of the limit: exactly kRecordingLimits.bytes is read, one more
    // is refused. In "#replay=AB" two characters carry 12 bits, one byte and four bits left over,
    // and B sets the lowest of those. The padding case appends one to four "=", never none.
    struct Case {
        const char* name;
        std::string link;
        const char* error;  // "" when it is read
    } const cases[] = {
        {"a good link", fragment, ""},
        {"an https address with it", "https://example.org/fourfall/?start=x#replay=" + data, ""},
        {"a recording at the limit", Fragment(RecordingOfSize(kRecordingLimits.bytes)), ""},
        {"a bad character", bad, "replay link: damaged: \"+\" is not a base64url character"},
        {"a space from a copy", fragment + " ", "replay link: damaged: \" \" is not a base64url"},
        {"an escape sequence", fragment + "\x1b[2J",
         "replay link: damaged: \"\\x1b\" is not a base64url character"},
        {"padding", fragment + std::string(4 - data.size() % 4, '='),
         "replay link: damaged: base64url without padding has no \"=\""},
        {"stray bits", "#replay=AB",
         "replay link: cut short or damaged: its last character holds stray bits"},
        {"nothing", "#replay=", "replay link: cut short: its deflated recording ends early"},
        {"one byte over the limit", Fragment(over),
         "replay link: larger than the 8 MiB a recording may hold"},
        {"32 MiB in a short link", Fragment(RecordingOfSize(32u << 20)),
         "replay link: larger than the 8 MiB a recording may hold"},
        {"not deflate", LinkOf(std::string("\xff\xff\xff\xff", 4)),
         "replay link: damaged: its deflated recording does not inflate"},
        {"bytes after the end", LinkOf(Deflated(kText) + "x"),
         "replay link: damaged: its deflated recording does not inflate"},
        {"another address's fragment", "https://example.org/#a#replay=" + data,
         "replay link: its fragment does not begin with \"#replay=\""},
        {"longer than a link may be", "#replay=" + std::string(kMaxReplayLinkBytes, 'A'),
         "replay link: longer than the 65536 bytes a link may hold"},
        {"a bad recording inside",
         Fragment("fourfall recording 1\nstart 2000-01-01 12:00:00.000000\ntable none\n"
                  "key 1.000000 Return\n"),
         "replay link line 4: unknown key \"Return\""},
        {"not a recording", Fragment("<html>\n"), "replay link line 1: not a Fourfall recording"},
        {"a recording cut inside", Fragment(kText.substr(0, kText.size() - 3)),
         "replay link line 8: truncated: the line has no end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Damaged links must still count as links, or LoadRecordingOrLink would have no reason to
        // answer with a link's error.
        EXPECT_TRUE(IsReplayLink(c.link));
        Recording r;
        std::string error;
        const bool read = LoadRecordingOrLink(c.link, r, error);
        if (!*c.error) {
            EXPECT_TRUE(read) << error;
            continue;
        }
        EXPECT_FALSE(read);
        // rfind from position 0 matches only at the start, so the table may give just the
        // beginning of a message.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
        // Some of these links run to tens of thousands of characters, so a message that repeated
        // its link would fail here.
        EXPECT_LT(error.size(), 200u);
        // A refused link leaves nothing behind in the recording, even when its first lines were
        // good.
        EXPECT_TRUE(r.keys.empty() && r.table.empty());
    }
    Recording r;
    std::string error;
    ASSERT_TRUE(LoadRecordingLink(fragment, r, error)) << error;
    // Both texts are compared from "start" on, which leaves the heading line out.
    EXPECT_EQ(FormatRecording(r).substr(FormatRecording(r).find("start")),
              kText.substr(kText.find("start")));
}

// A cut anywhere is refused, never read as a shorter recording.
TEST(ReplayLink, EveryCutIsRefused) {
    const std::string fragment = Fragment(kText);
    // Starts at the bare prefix and stops one character short of the whole link. A cut inside a
    // group of four characters can leave nonzero spare bits, which brings the second message;
    // otherwise the deflated data ends early.
    for (size_t size = 8; size < fragment.size(); ++size) {
        Recording r;
        std::string error;
        EXPECT_FALSE(LoadRecordingLink(fragment.substr(0, size), r, error)) << size;
        EXPECT_TRUE(error.rfind("replay link: cut short", 0) == 0 ||
                    error.rfind("replay link: cut short or damaged: its last", 0) == 0)
            << size << ": " << error;
    }
}

TEST(ReplayLink, Base64UrlRoundTripsEveryLength) {
    std::string bytes;
    // bytes holds n bytes at the top of each pass, so lengths 0 to 69 meet every remainder modulo
    // 3.
    for (int n = 0; n < 70; ++n) {
        const std::string text = EncodeBase64Url(bytes);
        // The length without padding, rounded up: 1 byte gives 2 characters, 2 give 3 and 3 give
        // 4.
        EXPECT_EQ(text.size(), (bytes.size() * 4 + 2) / 3);
        EXPECT_EQ(text.find_first_not_of(
                      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos);
        std::string back;
        ASSERT_TRUE(DecodeBase64Url(text, back)) << n;
        EXPECT_EQ(back, bytes);
        // The cast keeps the low eight bits: 255, then 72, then 145. Starting with 255 puts "_"
        // into the text from the first byte on.
        bytes += static_cast<char>(n * 73 + 255);
    }
    std::string out;
    // The values 62, 63 and 60 make 18 bits: the bytes fb and ff, and two spare bits that are
    // zero, as they must be.
    EXPECT_TRUE(DecodeBase64Url("-_8", out));
    EXPECT_EQ(out, std::string("\xfb\xff", 2));
    // One character holds six bits, too few for a byte.
    EXPECT_FALSE(DecodeBase64Url("A", out));
    EXPECT_FALSE(DecodeBase64Url("AAA=", out));
}

}  // namespace
