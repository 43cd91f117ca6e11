// Replay links: base64url, raw deflate through zlib, and the recording's
// reader fed as the text inflates.
#include "replay_link.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>

namespace {

constexpr std::string_view kFragment = "#replay=";
// A character's place here is the value Base64UrlValue gives it ("-" 62, "_" 63), so the two
// change together.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int Base64UrlValue(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

bool Refuse(std::string& error, const std::string& what) {
    error = "replay link: " + what;
    return false;
}

// The base64url part of a link, or false with the reason.
bool LinkData(std::string_view link, std::string_view& data, std::string& error) {
    if (link.size() > kMaxReplayLinkBytes)
        return Refuse(error, "longer than the " + std::to_string(kMaxReplayLinkBytes) +
                                 " bytes a link may hold");
    // The first "#" must be the one that opens "#replay=". A web address with another "#" earlier
    // passes IsReplayLink but is refused here, and is not tried as a file.
    const size_t hash = link.find('#');
    if (hash == link.npos || link.substr(hash, kFragment.size()) != kFragment)
        return Refuse(error, "its fragment does not begin with \"#replay=\"");
    data = link.substr(hash + kFragment.size());
    return true;
}

}  // namespace

bool IsReplayLink(std::string_view argument) {
    // substr clamps to the argument's length, so a shorter argument just compares unequal.
    if (argument.substr(0, kFragment.size()) == kFragment) return true;
    const bool web = argument.substr(0, 7) == "http://" || argument.substr(0, 8) == "https://";
    return web && argument.find(kFragment) != argument.npos;
}

bool DecodeBase64Url(std::string_view text, std::string& bytes) {
    bytes.clear();
    if (text.size() % 4 == 1) return false;  // six bits make no byte
    // Four characters give three bytes, and a tail of two or three gives one or two more.
    bytes.reserve(text.size() / 4 * 3 + 2);
    uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        const int v = Base64UrlValue(c);
        if (v < 0) return false;
        // At most 6 bits wait between characters, so bits never holds more than 12. "QUI" is 16,
        // 20, 8: the first two make 1044, whose top 8 bits are 65 ("A") with 4 left over; then 4 *
        // 64 + 8 = 264 gives 66 ("B") and 0 left.
        bits = (bits << 6) | static_cast<uint32_t>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(static_cast<char>((bits >> count) & 0xff));
            bits &= (1u << count) - 1;
        }
    }
    // "QQ" gives "A", but "QR" leaves a 1 and is refused, with "A" already in bytes.
    return bits == 0;  // the bits past the last byte are zero
}

std::string EncodeBase64Url(std::string_view bytes) {
    std::string text;
    text.reserve((bytes.size() * 4 + 2) / 3);
    uint32_t bits = 0;
    int count = 0;
    for (const char c : bytes) {
        bits = (bits << 8) | static_cast<unsigned char>(c);
        count += 8;
        // With 4 bits waiting, a byte makes 12, which is two characters.
        while (count >= 6) {
            count -= 6;
            text += kAlphabet[(bits >> count) & 63];
        }
        bits &= (1u << count) - 1;
    }
    // The last 2 or 4 bits go to the top of a character with zeros below, as DecodeBase64Url
    // demands: "A" (65) gives 16, then 1 << 4 = 16, so "QQ".
    if (count) text += kAlphabet[(bits << (6 - count)) & 63];
    return text;
}

bool LoadRecordingLink(std::string_view link, Recording& out, std::string& error,
                       const RecordingLimits& limits) {
    out = Recording{};
    std::string_view data;
    if (!LinkData(link, data, error)) return false;
    std::string deflated;
    if (!DecodeBase64Url(data, deflated)) {
        // DecodeBase64Url gives no reason, so the text is gone through again for the first bad
        // character. If there is none, the length or the leftover bits were at fault.
        for (const char c : data) {
            if (c == '=') return Refuse(error, "damaged: base64url without padding has no \"=\"");
            if (Base64UrlValue(c) < 0)
                return Refuse(error, "damaged: \"" + PrintableExcerpt(std::string_view(&c, 1)) +
                                         "\" is not a base64url character");
        }
        return Refuse(error, data.size() % 4 == 1
                                 ? "cut short: its base64url ends inside a byte"
                                 : "cut short or damaged: its last character holds stray bits");
    }
    RecordingReader reader;
    StartReading(reader, out, limits);
    z_stream z{};
    // Negative window bits mean raw deflate, without zlib's header or checksum, as
    // MakeReplayFragment writes it.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return Refuse(error, "cannot inflate it");
    z.next_in = reinterpret_cast<Bytef*>(deflated.data());
    // The link's size limit keeps this far below what uInt holds.
    z.avail_in = static_cast<uInt>(deflated.size());
    // The text goes to the reader a piece at a time; past one byte over its
    // limit no more is inflated.
    char piece[65536];
    size_t total = 0;
    bool read = true;
    int rc = Z_OK;
    while (rc == Z_OK && read) {
        // With a limit of 100000 bytes the first piece has room for 65536 and the second for
        // 34465, 100001 in all.
        const size_t room = std::min(sizeof piece, limits.bytes + 1 - total);
        z.next_out = reinterpret_cast<Bytef*>(piece);
        z.avail_out = static_cast<uInt>(room);
        // All the input was given at once, so a stream that ends early leaves inflate with nothing
        // to do and it returns Z_BUF_ERROR. A bare "#replay=" ends this way too.
        rc = inflate(&z, Z_NO_FLUSH);
        const size_t got = room - z.avail_out;
        total += got;
        if (got) read = ReadRecordingPiece(reader, std::string_view(piece, got));
    }
    // Read before inflateEnd: input left after the stream's end counts as damage.
    const bool trailing = z.avail_in != 0;
    inflateEnd(&z);
    std::string why;
    // A reader that stopped early is asked for its reason, whatever state the stream is in.
    // Otherwise the stream must have ended exactly where the data does.
    if (!read || (rc == Z_STREAM_END && !trailing)) {
        if (EndReading(reader, why)) return true;
        // As a file's: "line N: ..." after the name, anything else after a colon.
        error = why.rfind("line ", 0) == 0 ? "replay link " + why : "replay link: " + why;
        return false;
    }
    // Pieces read before the stream failed may have filled part of out.
    out = Recording{};
    if (rc == Z_MEM_ERROR) return Refuse(error, "cannot inflate it: out of memory");
    if (rc == Z_BUF_ERROR) return Refuse(error, "cut short: its deflated recording ends early");
    // Not deflate, or bytes past its end.
    return Refuse(error, "damaged: its deflated recording does not inflate");
}

bool LoadRecordingOrLink(const std::string& argument, Recording& out, std::string& error,
                         const RecordingLimits& limits) {
    // A file whose name starts with "#replay=" is taken for a link.
    if (IsReplayLink(argument)) return LoadRecordingLink(argument, out, error, limits);
    return LoadRecording(argument, out, error, limits);
}

std::string MakeReplayFragment(std::string_view text) {
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::string();
    // deflateBound gives room for the worst case, so one call with Z_FINISH can end the stream;
    // any other result returns an empty string.
    std::string deflated(deflateBound(&z, static_cast<uLong>(text.size())), '\0');
    // zlib declares its input pointer without const but does not write through it.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(deflated.data());
    z.avail_out = static_cast<uInt>(deflated.size());
    const int rc = deflate(&z, Z_FINISH);
    deflated.resize(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) return std::string();
    return std::string(kFragment) + EncodeBase64Url(deflated);
}
