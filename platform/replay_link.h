// A replay link: a whole recording in an address's fragment, "#replay="
// followed by the recording raw-deflated (RFC 1951) in base64url without
// padding (RFC 4648, section 5), as the page makes it (docs/recording.md).
// A link comes from anyone: it is read within the recording's own limits and
// judged by the recording's reader; nothing in it names a file or a command.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "recording.h"

// The longest link the page makes or either program reads, the address
// before the fragment included.
constexpr size_t kMaxReplayLinkBytes = 64u << 10;

// Whether a --replay argument is a link rather than a file's name: it
// starts with "#replay=", or with "http://" or "https://" and holds
// "#replay=".
bool IsReplayLink(std::string_view argument);

// Reads the recording a link carries. Inflating stops one byte past the
// reader's limit of bytes, so a short link cannot grow past it. False with
// "replay link: ..." or "replay link line N: ...", one printable line.
bool LoadRecordingLink(std::string_view link, Recording& out, std::string& error,
                       const RecordingLimits& limits = kRecordingLimits);

// A --replay argument, a link or a file's name, read as LoadRecording reads
// a file.
bool LoadRecordingOrLink(const std::string& argument, Recording& out, std::string& error,
                         const RecordingLimits& limits = kRecordingLimits);

// The fragment of the link to a recording's text: "#replay=" and the text
// deflated at the best compression, in base64url without padding.
std::string MakeReplayFragment(std::string_view text);

// base64url without padding, the alphabet A-Z a-z 0-9 - _; false on any
// other character ('=' too), on a length no whole bytes make, or on bits
// left over that are not zero (each bytes have one spelling).
bool DecodeBase64Url(std::string_view text, std::string& bytes);
std::string EncodeBase64Url(std::string_view bytes);
