// fourfall-headless: the program on the scripted platform.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "calendar.h"
#include "clock.h"
#include "console.h"
#include "frame/frame.h"
#include "headless.h"

namespace {

const char kUsage[] =
    "usage: [--keys SCRIPT | --keys-file FILE] "
    "[--start \"YYYY-MM-DD HH:MM:SS.hh\"] [--text-mode N] [--no-display] "
    "[--shot FILE.png] [--sound-log FILE] [--max-ms N]";

// Doesn't return, so callers go on after a failed check without an else. The exit code is the one
// for usage errors.
[[noreturn]] void UsageError(const std::string& message) {
    std::fprintf(stderr, "fourfall-headless: %s; %s\n", message.c_str(), kUsage);
    std::exit(64);
}

// "YYYY-MM-DD HH:MM:SS.hh"
bool ParseStart(const std::string& s, int64_t& days, int64_t& todUs) {
    // The length is tested first, which makes the fixed positions below valid to read.
    if (s.size() != 22 || s[4] != '-' || s[7] != '-' || s[10] != ' ' || s[13] != ':' ||
        s[16] != ':' || s[19] != '.')
        return false;
    int64_t y, mo, d, h, mi, se, hs;
    // ParseNumber takes digits only, so a sign or space inside a field fails. The comparisons with
    // y, mo and d come last, when all fields have been read.
    if (!ParseNumber(s.substr(0, 4), 9999, y) || !ParseNumber(s.substr(5, 2), 12, mo) ||
        !ParseNumber(s.substr(8, 2), 31, d) || !ParseNumber(s.substr(11, 2), 23, h) ||
        !ParseNumber(s.substr(14, 2), 59, mi) || !ParseNumber(s.substr(17, 2), 59, se) ||
        !ParseNumber(s.substr(20, 2), 99, hs) || y < 1980 || mo < 1 || d < 1)
        return false;
    days = DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
    // The day count is turned back into a date to catch days the month lacks: 31 April comes back
    // as 1 May, and 1 is not 31.
    int64_t back;
    unsigned bm, bd;
    CivilFromDays(days, back, bm, bd);
    if (bd != d) return false;  // such as 31 April
    // Microseconds since midnight: 12:34:56.78 is 45296 s and 78 hundredths, so 45296780000.
    todUs = ((h * 60 + mi) * 60 + se) * 1000000 + hs * 10000;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    HeadlessOptions options;
    std::string script;
    bool haveKeys = false;
    int64_t days = DaysFromCivil(2000, 1, 1);
    int64_t todUs = 12LL * 3600 * 1000000;
    int64_t textMode = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument and moves i past it, so that the loop doesn't read a value as an
        // option. arg is a copy and stays the option's name for the messages.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) UsageError(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--keys" || arg == "--keys-file") {
            if (haveKeys) UsageError("give --keys or --keys-file once");
            haveKeys = true;
            // For --keys-file this is first the file's name, then its contents.
            script = value();
            if (arg == "--keys-file") {
                std::ifstream in(script);
                if (!in) UsageError("cannot read " + script);
                std::stringstream all;
                all << in.rdbuf();
                script = all.str();
            }
        } else if (arg == "--start") {
            if (!ParseStart(value(), days, todUs))
                UsageError("--start takes \"YYYY-MM-DD HH:MM:SS.hh\"");
        } else if (arg == "--text-mode") {
            if (!ParseNumber(value(), 65535, textMode)) UsageError("--text-mode takes 0..65535");
        } else if (arg == "--no-display") {
            options.noDisplay = true;
        } else if (arg == "--shot") {
            options.shotFile = value();
        } else if (arg == "--sound-log") {
            options.soundLogFile = value();
        } else if (arg == "--max-ms") {
            if (!ParseNumber(value(), 1000000000000LL, options.maxMs))
                UsageError("--max-ms takes a number of milliseconds");
        } else {
            UsageError("unknown argument " + arg);
        }
    }
    std::string error;
    // Parsed once all arguments are read, so the order of the options doesn't matter. A script
    // error, like a failed start below, counts as a usage error.
    if (!ParseKeyScript(script, options.script, error)) UsageError(error);
    if (!StartHeadless(options, error)) UsageError(error);
    SetStartDateTime(days, todUs);
    SetStartupTextMode(static_cast<uint16_t>(textMode));
    FourfallMain();
}
