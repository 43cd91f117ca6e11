// Fuzz target: the headless runner's key script. Any text goes to
// ParseKeyScript, and the result is checked against a model of the script's
// tokens written here on its own; a script it takes is written out again and
// must parse to the same tokens, and its keys are played through the keyboard
// and must arrive in order at the times its waits give. Any difference aborts.
//
// The model: words are separated by white space (space, tab, line feed,
// vertical tab, form feed, carriage return); a word of one character types
// it; the key names type their PC character or scan code; chr:N and scan:N
// take N from 0 to 255, wait:MS any MS, each a number of 1 to 12 decimal
// digits; shot:FILE takes any file name that is not empty; Pause
// stops the clock until the next key, which is swallowed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/headless/headless.h"
#include "platform/keyboard.h"

namespace {

constexpr int64_t kMaxWaitMs = 1000000000000LL;
// Scripts that wait longer than this in all are parsed but not played, so
// the virtual clock of a long fuzzing run stays far from its limit.
constexpr int64_t kPlayableMs = 1000000;

[[noreturn]] void Fail(const std::string& what, const std::string& script) {
    std::fprintf(stderr, "key script fuzz: %s\nscript (%zu bytes):", what.c_str(), script.size());
    for (unsigned char c : script) std::fprintf(stderr, " %02x", c);
    std::fprintf(stderr, "\n");
    std::abort();
}

bool Space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::vector<std::string> Words(const std::string& s) {
    std::vector<std::string> words;
    std::string word;
    for (char c : s) {
        if (!Space(c)) {
            word += c;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

bool Number(const std::string& digits, int64_t max, int64_t& value) {
    if (digits.empty() || digits.size() > 12) return false;
    value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value <= max;
}

bool Starts(const std::string& word, const char* prefix, std::string& rest) {
    const std::string p = prefix;
    if (word.compare(0, p.size(), p) != 0) return false;
    rest = word.substr(p.size());
    return true;
}

// One word as a token; false when the script may not hold it.
bool ModelToken(const std::string& word, ScriptToken& t) {
    struct Named {
        const char* name;
        int ch, scan;
    };
    static const Named kKeys[] = {
        {"Enter", 13, 0}, {"Esc", 27, 0},  {"Space", 32, 0}, {"Backspace", 8, 0}, {"Tab", 9, 0},
        {"Up", 0, 72},    {"Down", 0, 80}, {"Left", 0, 75},  {"Right", 0, 77},    {"Home", 0, 71},
        {"End", 0, 79},   {"PgUp", 0, 73}, {"PgDn", 0, 81},  {"Ins", 0, 82},      {"Del", 0, 83},
        {"F1", 0, 59},    {"F2", 0, 60},   {"F3", 0, 61},    {"F4", 0, 62},       {"F5", 0, 63},
        {"F6", 0, 64},    {"F7", 0, 65},   {"F8", 0, 66},    {"F9", 0, 67},       {"F10", 0, 68},
        {"F11", 0, 133},  {"F12", 0, 134},
    };
    t = ScriptToken{};
    std::string rest;
    int64_t n = 0;
    if (word.size() == 1) {
        t.ch = static_cast<uint8_t>(word[0]);
        return true;
    }
    if (Starts(word, "chr:", rest)) {
        if (!Number(rest, 255, n)) return false;
        t.ch = static_cast<uint8_t>(n);
        return true;
    }
    if (Starts(word, "scan:", rest)) {
        if (!Number(rest, 255, n)) return false;
        t.scan = static_cast<uint8_t>(n);
        return true;
    }
    if (Starts(word, "wait:", rest)) {
        t.kind = ScriptToken::Wait;
        return Number(rest, kMaxWaitMs, t.waitMs);
    }
    if (word == "Pause") {
        t.kind = ScriptToken::Pause;
        return true;
    }
    if (Starts(word, "shot:", rest)) {
        t.kind = ScriptToken::Shot;
        t.file = rest;
        return !rest.empty();
    }
    for (const Named& k : kKeys) {
        if (word == k.name) {
            t.ch = static_cast<uint8_t>(k.ch);
            t.scan = static_cast<uint8_t>(k.scan);
            return true;
        }
    }
    return false;
}

bool Same(const ScriptToken& a, const ScriptToken& b) {
    return a.kind == b.kind && a.ch == b.ch && a.scan == b.scan && a.waitMs == b.waitMs &&
           a.file == b.file;
}

std::string Render(const std::vector<ScriptToken>& tokens, const std::string& script) {
    std::string s;
    for (const ScriptToken& t : tokens) {
        if (!s.empty()) s += '\n';
        switch (t.kind) {
            case ScriptToken::Key:
                if (t.ch != 0 && t.scan != 0)
                    Fail("a key with a character and a scan code", script);
                s += t.ch != 0 ? "chr:" + std::to_string(t.ch) : "scan:" + std::to_string(t.scan);
                break;
            case ScriptToken::Wait:
                s += "wait:" + std::to_string(t.waitMs);
                break;
            case ScriptToken::Shot:
                s += "shot:" + t.file;
                break;
            case ScriptToken::Pause:
                s += "Pause";
                break;
        }
    }
    return s;
}

// Plays the script without its shots, the program reading each key as soon as
// it can: a token takes effect when the waits before it have passed (none
// pass while paused), the key after a pause is swallowed, a token due past
// the end stops the run with 124 and the end of the script with 125.
void Play(const std::vector<ScriptToken>& tokens, int64_t totalMs, const std::string& script) {
    static const bool ready = (SetHeadlessThrowOnHalt(true), true);
    (void)ready;
    AdvanceVirtualTo((VirtualUs() + 999) / 1000 * 1000);
    const int64_t start = VirtualUs();
    HeadlessOptions options;
    for (const ScriptToken& t : tokens)
        if (t.kind != ScriptToken::Shot) options.script.push_back(t);  // nothing is written
    const int64_t limitMs = totalMs / 2;
    options.maxMs = start / 1000 + limitMs;
    std::string error;
    if (!StartHeadless(options, error)) Fail("StartHeadless: " + error, script);

    int64_t nowMs = 0, waitedMs = 0;
    bool paused = false;
    int want = 125;
    std::vector<uint8_t> expected;
    std::vector<int64_t> times;
    for (const ScriptToken& t : options.script) {
        if (t.kind == ScriptToken::Wait) {
            if (!paused) waitedMs += t.waitMs;
            continue;
        }
        if (nowMs + waitedMs > limitMs) {
            want = 124;
            break;
        }
        nowMs += waitedMs;
        waitedMs = 0;
        if (t.kind == ScriptToken::Pause) {
            paused = true;
        } else if (paused) {
            paused = false;
        } else {
            expected.push_back(t.ch);
            times.push_back(nowMs);
            if (t.ch == 0) {
                expected.push_back(t.scan);
                times.push_back(nowMs);
            }
        }
    }
    size_t i = 0;
    try {
        for (;; ++i) {
            const uint8_t k = ReadKey();
            if (i >= expected.size() || k != expected[i])
                Fail("key " + std::to_string(i) + " is " + std::to_string(k), script);
            if (VirtualUs() - start != times[i] * 1000)
                Fail("key " + std::to_string(i) + " came at " +
                         std::to_string(VirtualUs() - start) + " us, not at " +
                         std::to_string(times[i] * 1000),
                     script);
        }
    } catch (const HeadlessExit& e) {
        if (e.code != want || i != expected.size())
            Fail("the script ended with " + std::to_string(e.code) + " after " + std::to_string(i) +
                     " keys; want " + std::to_string(want) + " after " +
                     std::to_string(expected.size()),
                 script);
    }
    if (!KeyboardIdle()) Fail("a key is left after the end", script);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string script(reinterpret_cast<const char*>(data), size);

    // What the model makes of it: the tokens up to the first word it refuses.
    std::vector<ScriptToken> model;
    std::string bad;
    bool modelOk = true;
    for (const std::string& word : Words(script)) {
        ScriptToken t;
        if (!ModelToken(word, t)) {
            modelOk = false;
            bad = word;
            break;
        }
        model.push_back(t);
    }

    std::vector<ScriptToken> tokens;
    std::string error;
    const bool ok = ParseKeyScript(script, tokens, error);
    if (ok != modelOk)
        Fail(ok ? "taken, but '" + bad + "' is no token" : "refused: " + error, script);
    if (!ok) {
        if (error.empty() || error.find('\n') != std::string::npos ||
            error.find('\r') != std::string::npos)
            Fail("the error is not one line: " + error, script);
        if (error.find("'" + bad + "'") == std::string::npos)
            Fail("the error does not name '" + bad + "': " + error, script);
        return 0;
    }
    if (tokens.size() != model.size())
        Fail(std::to_string(tokens.size()) + " tokens, want " + std::to_string(model.size()),
             script);
    int64_t totalMs = 0;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const ScriptToken& t = tokens[i];
        if (!Same(t, model[i])) Fail("token " + std::to_string(i) + " differs", script);
        if (t.waitMs < 0 || t.waitMs > kMaxWaitMs)
            Fail("a wait out of range: " + std::to_string(t.waitMs), script);
        totalMs += t.waitMs;
    }

    // Written out again, the tokens parse to themselves.
    std::vector<ScriptToken> again;
    const std::string rendered = Render(tokens, script);
    if (!ParseKeyScript(rendered, again, error)) Fail("rendered script refused: " + error, script);
    if (again.size() != tokens.size()) Fail("rendered script has other tokens", script);
    for (size_t i = 0; i < tokens.size(); ++i)
        if (!Same(again[i], tokens[i])) Fail("rendered token " + std::to_string(i), script);

    if (totalMs <= kPlayableMs) Play(tokens, totalMs, script);
    return 0;
}
