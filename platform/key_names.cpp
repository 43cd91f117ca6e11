/*
 * Translates between key names and pairs of character and scan code. Key scripts use one set of
 * names, which KeyFromName reads and KeyName writes. The second set, the code strings browsers
 * give for physical keys, is looked up in two tables, one for fixed keys and one for the keypad as
 * cursor keys. ParseNumber is the strict decimal reader behind chr: and scan:, and the command
 * line uses it too.
 */
#include "key_names.h"

#include "key_codes.h"

namespace {

// A pair with ch 0 is told apart by its scan code. Where there is a character, scan is left 0 and
// KeyName ignores it.
struct Named {
    const char* name;
    uint8_t ch, scan;
};
// clang-format off
const Named kNamed[] = {
    {"Enter", KeyEnter, 0},         {"Esc", KeyEscape, 0}, {"Space", ' ', 0},
    {"Backspace", KeyBackspace, 0}, {"Tab", KeyTab, 0},
    {"Up", 0, ScanUp},     {"Down", 0, ScanDown}, {"Left", 0, ScanLeft}, {"Right", 0, ScanRight},
    {"Home", 0, ScanHome}, {"End", 0, ScanEnd},   {"PgUp", 0, ScanPgUp}, {"PgDn", 0, ScanPgDn},
    {"Ins", 0, ScanIns},   {"Del", 0, ScanDel},
    {"F1", 0, ScanF1},     {"F2", 0, ScanF2},     {"F3", 0, ScanF3},     {"F4", 0, ScanF4},
    {"F5", 0, ScanF5},     {"F6", 0, ScanF6},     {"F7", 0, ScanF7},     {"F8", 0, ScanF8},
    {"F9", 0, ScanF9},     {"F10", 0, ScanF10},   {"F11", 0, ScanF11},   {"F12", 0, ScanF12},
};
// clang-format on

struct Coded {
    // Unlike in kNamed, the control keys in these tables carry their scan code beside the
    // character.
    const char* code;
    uint8_t ch, scan;
};
// clang-format off
constexpr Coded kFixedCodes[] = {
    {"Enter", KeyEnter, ScanEnter},         {"NumpadEnter", KeyEnter, ScanEnter},
    {"Escape", KeyEscape, ScanEscape},      {"Backspace", KeyBackspace, ScanBackspace},
    {"Tab", KeyTab, ScanTab},
    {"F1", 0, ScanF1}, {"F2", 0, ScanF2}, {"F3", 0, ScanF3}, {"F4", 0, ScanF4}, {"F5", 0, ScanF5},
    {"F6", 0, ScanF6}, {"F7", 0, ScanF7}, {"F8", 0, ScanF8}, {"F9", 0, ScanF9},
    {"F10", 0, ScanF10}, {"F12", 0, ScanF12},
    {"Home", 0, ScanHome},     {"ArrowUp", 0, ScanUp},      {"PageUp", 0, ScanPgUp},
    {"ArrowLeft", 0, ScanLeft}, {"ArrowRight", 0, ScanRight}, {"End", 0, ScanEnd},
    {"ArrowDown", 0, ScanDown}, {"PageDown", 0, ScanPgDn},   {"Insert", 0, ScanIns},
    {"Delete", 0, ScanDel},
};
// Kept apart from the fixed keys because these act as cursor keys only while Num Lock is off.
constexpr Coded kKeypadCursorCodes[] = {
    {"Numpad7", 0, ScanHome}, {"Numpad8", 0, ScanUp},   {"Numpad9", 0, ScanPgUp},
    {"Numpad4", 0, ScanLeft}, {"Numpad6", 0, ScanRight}, {"Numpad1", 0, ScanEnd},
    {"Numpad2", 0, ScanDown}, {"Numpad3", 0, ScanPgDn}, {"Numpad0", 0, ScanIns},
    {"NumpadDecimal", 0, ScanDel},
};
// clang-format on

template <size_t N>
bool FindCode(const Coded (&table)[N], std::string_view code, uint8_t& ch, uint8_t& scan) {
    // Without a match ch and scan keep the values they came with, unlike in KeyFromName, which
    // clears them first.
    for (const Coded& k : table) {
        if (code == k.code) {
            ch = k.ch;
            scan = k.scan;
            return true;
        }
    }
    return false;
}

template <size_t N>
std::string Codes(const Coded (&table)[N]) {
    std::string out;
    for (const Coded& k : table) {
        if (!out.empty()) out += ' ';
        out += k.code;
    }
    return out;
}

// out is written only on success, so a number such as 256 leaves the caller's value alone.
bool ParseByte(const std::string& s, uint8_t& out) {
    int64_t n = 0;
    if (!ParseNumber(s, 255, n)) return false;
    out = static_cast<uint8_t>(n);
    return true;
}

}  // namespace

bool ParseNumber(const std::string& s, int64_t max, int64_t& out) {
    // Twelve digits stay below 10^12, so the sum can't overflow. Leading zeros count towards the
    // length.
    if (s.empty() || s.size() > 12) return false;
    out = 0;
    for (char c : s) {
        // A failure here leaves the digits read so far in out: "12a" leaves 12. Callers must go by
        // the result.
        if (c < '0' || c > '9') return false;
        out = out * 10 + (c - '0');
    }
    return out <= max;
}

bool KeyFromName(const std::string& word, uint8_t& ch, uint8_t& scan) {
    ch = 0;
    scan = 0;
    // Tested first, so "5" types the character 5. A number needs its prefix: chr:65 is A, scan:72
    // is Up.
    if (word.size() == 1) {
        ch = static_cast<uint8_t>(word[0]);
        return true;
    }
    if (word.rfind("chr:", 0) == 0) return ParseByte(word.substr(4), ch);
    if (word.rfind("scan:", 0) == 0) return ParseByte(word.substr(5), scan);
    for (const Named& k : kNamed) {
        if (word == k.name) {
            ch = k.ch;
            scan = k.scan;
            return true;
        }
    }
    return false;
}

std::string KeyName(uint8_t ch, uint8_t scan) {
    for (const Named& k : kNamed) {
        // With a character the scan code doesn't matter: 13 with 28 and 13 with 0 are both Enter.
        // Without one it decides.
        if (k.ch == ch && (ch != 0 || k.scan == scan)) return k.name;
    }
    if (ch == 0) return "scan:" + std::to_string(scan);
    // Space has a name in the table, so no result contains white space, which would split it in a
    // script. Characters from 127 up are written as numbers, such as chr:200.
    if (ch > 32 && ch < 127) return std::string(1, static_cast<char>(ch));
    return "chr:" + std::to_string(ch);
}

bool FixedKeystroke(std::string_view code, uint8_t& ch, uint8_t& scan) {
    return FindCode(kFixedCodes, code, ch, scan);
}

bool KeypadCursorKeystroke(std::string_view code, uint8_t& ch, uint8_t& scan) {
    return FindCode(kKeypadCursorCodes, code, ch, scan);
}

// Both lists are built from the lookup tables themselves, so they name exactly the codes that the
// lookups accept.
std::string FixedKeyCodes() { return Codes(kFixedCodes); }
std::string KeypadCursorCodes() { return Codes(kKeypadCursorCodes); }
