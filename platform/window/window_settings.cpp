/*
 * Keeps the window's choices in a small text file from one run to the next. The command line's
 * options are stored first; loading then finds the folder, parses the file over the defaults and
 * lays the options on top. At the close the result is formatted again and written if it differs
 * from the text that was read. The file-level variables carry this state between the calls, so the
 * order is use, load, keep. A file that could not be read or parsed is left alone for the whole
 * run.
 */
#include "platform/window/window_settings.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "platform/data_folder.h"

namespace {

constexpr char kFileName[] = "settings";

// The order is shared with BoolOf, which finds the field by the index here, and it is also the
// order in which the lines are written. A new key needs a case there too.
const char* const kBoolKeys[] = {"fullscreen", "integer-scale", "arrow-keys"};

// Starts each file that is written. ParseLine does not store comment lines, so this text is what a
// rewritten file has at its top.
const char kHeader[] =
    "# Fourfall's window: the choices it had when it last closed, taken again at\n"
    "# its next start (an option on the command line wins for its run).\n"
    "# fullscreen, integer-scale, arrow-keys: yes or no. name: the name a\n"
    "# gamepad's name button types; without it, the login name.\n";

std::string gProgram = "fourfall";
std::string gFolder;      // "" when no home folder was found
std::string gReadText;    // the file as read; "" when there was none
bool gLeaveFile = false;  // it could not be read or is damaged
bool gUsed = false;       // UseWindowSettings was called
bool gLoaded = false;     // a program that never read the file does not write it
// Kept apart from gRun because the options must be laid over whatever the file says, and the file
// is read later.
WindowSettingsGiven gGiven;
// The choices in force: defaults, then the file, then the options, and at the close the window's
// last state. It also carries the name and the unknown lines through to the next write.
WindowSettings gRun;

// False for null and for an empty string, so an unset variable and an empty one are treated alike.
bool Absolute(const char* path) { return path && path[0] == '/'; }

// i is an index into kBoolKeys; any value past 1 gives arrowKeys, so callers must stay inside the
// table.
bool* BoolOf(WindowSettings& s, size_t i) {
    switch (i) {
        case 0:
            return &s.fullscreen;
        case 1:
            return &s.integerScale;
        default:
            return &s.arrowKeys;
    }
}

bool Blank(char c) { return c == ' ' || c == '\t'; }

// Checks one line, trimmed, and takes what it says into s.
bool ParseLine(const std::string& line, size_t number, WindowSettings& s,
               std::vector<std::string>& seen, std::string& error) {
    const std::string at = "line " + std::to_string(number) + ": ";
    // Measured before trimming, so blanks at either end count towards the limit.
    if (line.size() > kSettingsLineMax) {
        error = at + "longer than " + std::to_string(kSettingsLineMax) + " characters";
        return false;
    }
    // a and b close in on the text from both ends. A '\r' is dropped at the end of the line, which
    // lets files with CRLF line ends through; anywhere else it is refused below as a control
    // character.
    size_t a = 0, b = line.size();
    while (a < b && Blank(line[a])) ++a;
    while (b > a && (Blank(line[b - 1]) || line[b - 1] == '\r')) --b;
    const std::string t = line.substr(a, b - a);
    // Runs before the test for comments, so a control character in a comment is refused too. The
    // unsigned copy matters: where char is signed, the bytes of UTF-8 letters are negative and
    // would pass for values below 0x20.
    for (const char c : t) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t') || u == 0x7f) {
            error = at + "a control character";
            return false;
        }
    }
    if (t.empty() || t[0] == '#') return true;
    // Splits at the first run of blanks, and the value keeps its inner ones: "name Ann Lee" gives
    // the key "name" and the value "Ann Lee".
    size_t end = 0;
    while (end < t.size() && !Blank(t[end])) ++end;
    const std::string key = t.substr(0, end);
    while (end < t.size() && Blank(t[end])) ++end;
    const std::string value = t.substr(end);
    // Ends at the table's size when the key is not a yes-or-no key, which leaves "name" or an
    // unknown key.
    size_t which = 0;
    while (which < std::size(kBoolKeys) && key != kBoolKeys[which]) ++which;
    // Unknown keys leave before the test for duplicates, so the same one may stand on several
    // lines, and each is kept.
    if (which == std::size(kBoolKeys) && key != "name") {
        s.others.push_back(t);  // a key of another version, kept
        return true;
    }
    for (const std::string& k : seen) {
        if (k == key) {
            error = at + key + " is given twice";
            return false;
        }
    }
    seen.push_back(key);
    if (value.empty()) {
        error = at + key + " has no value";
        return false;
    }
    if (key == "name") {
        s.name = value;
        return true;
    }
    if (value != "yes" && value != "no") {
        error = at + key + " is yes or no";
        return false;
    }
    *BoolOf(s, which) = value == "yes";
    return true;
}

// write may take less than it was given, so this goes on from where it stopped. A result of 0
// counts as a failure, since repeating it might never end; errno may then be unset, which the
// caller allows for.
bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The file's text; false with the reason when it exists and cannot be read.
bool ReadSettingsFile(const std::string& path, std::string& text, std::string& error) {
    text.clear();
    int fd;
    do {
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // No file is the normal first start: true with an empty text, which parses to the
        // defaults.
        if (errno == ENOENT) return true;
        error = std::strerror(errno);
        return false;
    }
    struct stat st {};
    // Asks about the open descriptor, not the path, so the answer is about what will be read. A
    // folder can be opened for reading and is turned away here.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "not a file";
        close(fd);
        return false;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = std::strerror(errno);
            close(fd);
            return false;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<size_t>(n));
        // Tested after each block, so text ends at most one buffer above the limit. That is enough
        // for ParseWindowSettings to refuse it by size.
        if (text.size() > kSettingsFileMax) break;  // damaged; the parse says so
    }
    close(fd);
    return true;
}

}  // namespace

// All or nothing: lines are gathered in a local copy, and settings receives it once the last line
// has passed. On failure settings holds the defaults, not the half that was read.
bool ParseWindowSettings(const std::string& text, WindowSettings& settings, std::string& error) {
    settings = WindowSettings();
    if (text.size() > kSettingsFileMax) {
        error = "longer than " + std::to_string(kSettingsFileMax) + " bytes";
        return false;
    }
    WindowSettings s;
    std::vector<std::string> seen;
    size_t number = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (!ParseLine(text.substr(start, end - start), ++number, s, seen, error)) return false;
        // Steps over the newline. For "a\nb" start goes 0, 2, 4 and the loop ends; a newline at
        // the very end adds no empty line.
        start = end + 1;
    }
    settings = s;
    return true;
}

// The same settings give the same text, which KeepWindowSettings relies on to see whether anything
// changed. The copy is there because BoolOf needs a settings object it may change.
std::string FormatWindowSettings(const WindowSettings& settings) {
    WindowSettings s = settings;
    std::string text = kHeader;
    for (size_t i = 0; i < std::size(kBoolKeys); ++i)
        text += std::string(kBoolKeys[i]) + (*BoolOf(s, i) ? " yes\n" : " no\n");
    // An empty name gets no line: ParseLine refuses a key without a value, and the next start
    // would find the file damaged.
    if (!s.name.empty()) text += "name " + s.name + "\n";
    for (const std::string& line : s.others) text += line + "\n";
    return text;
}

// A relative path is passed over like a missing one: "conf" with the home "/home/u" gives
// "/home/u/.config/fourfall". With neither usable the result is "", and nothing is read or
// written.
std::string WindowSettingsFolderFrom(const char* xdgConfigHome, const char* home) {
    if (Absolute(xdgConfigHome)) return std::string(xdgConfigHome) + "/fourfall";
    if (Absolute(home)) return std::string(home) + "/.config/fourfall";
    return "";
}

const char WindowSettingsNotes[] =
    "The window keeps its choices as they are when it closes (fullscreen or not,\n"
    "after Alt+Enter too; whole-number scaling, after Scroll Lock too; the arrow\n"
    "keys) in $XDG_CONFIG_HOME/fourfall/settings, or ~/.config/fourfall/settings\n"
    "when XDG_CONFIG_HOME is unset or not absolute, and the next start takes them\n"
    "again; an option given wins for its run. Sound, level and block style start\n"
    "as always.\n";

// The handlers hold references into given, which must outlive the reading of the command line.
// Each pair of opposites sets one field, so the one handled last stands. A field left unset means
// neither was given, which is not the same as false.
std::vector<CommandOption> WindowSettingsOptions(WindowSettingsGiven& given) {
    auto set = [](std::optional<bool>& to, bool value) {
        return [&to, value](const std::string&, std::string&) {
            to = value;
            return true;
        };
    };
    return {
        {"--fullscreen", nullptr, "open the window fullscreen (Alt+Enter switches)",
         set(given.fullscreen, true)},
        {"--windowed", nullptr, "open it as a window", set(given.fullscreen, false)},
        {"--integer-scale", nullptr,
         "scale the picture by whole numbers only (2 x 2, 3 x 3, ...\n"
         "pixels), with wider black bars; Scroll Lock switches it\n"
         "while the game runs",
         set(given.integerScale, true)},
        {"--no-integer-scale", nullptr, "scale it sharply to fill the window",
         set(given.integerScale, false)},
        {"--arrow-keys", nullptr,
         "the cursor keys type the game's digits (left 7, right 9,\n"
         "down 4, up 8), and the keypad its digits whatever Num\n"
         "Lock says",
         set(given.arrowKeys, true)},
        {"--no-arrow-keys", nullptr, "the cursor keys keep their PC meaning",
         set(given.arrowKeys, false)},
    };
}

// Only stores its arguments; the file is not touched until LoadWindowSettings.
void UseWindowSettings(const char* program, const WindowSettingsGiven& given) {
    gProgram = program;
    gGiven = given;
    gUsed = true;
}

bool LoadWindowSettings(WindowSettings& settings) {
    if (!gUsed) return false;
    gLoaded = true;
    const std::string home = HomeFolder();
    gFolder = WindowSettingsFolderFrom(std::getenv("XDG_CONFIG_HOME"),
                                       home.empty() ? nullptr : home.c_str());
    // Starts again from the defaults, so nothing from an earlier load remains.
    gRun = WindowSettings();
    gReadText.clear();
    gLeaveFile = false;
    if (!gFolder.empty()) {
        const std::string path = gFolder + "/" + kFileName;
        const char* program = gProgram.c_str();
        std::string error;
        if (!ReadSettingsFile(path, gReadText, error)) {
            std::fprintf(stderr, "%s: cannot read %s: %s; the window starts with its defaults\n",
                         program, path.c_str(), error.c_str());
            gLeaveFile = true;
        } else if (!ParseWindowSettings(gReadText, gRun, error)) {
            std::fprintf(stderr,
                         "%s: %s is damaged (%s); the window starts with its defaults and "
                         "leaves the file as it is\n",
                         program, path.c_str(), error.c_str());
            gLeaveFile = true;
        }
    }
    // Applied even when the file was refused, so options work in every case. They go into gRun, so
    // an arrow-keys option is also what gets written at the close; the other two are replaced
    // there by the window's own state.
    if (gGiven.fullscreen) gRun.fullscreen = *gGiven.fullscreen;
    if (gGiven.integerScale) gRun.integerScale = *gGiven.integerScale;
    if (gGiven.arrowKeys) gRun.arrowKeys = *gGiven.arrowKeys;
    settings = gRun;
    return true;
}

// A reference to the settings in force, so a later load changes what it shows. It is empty before
// a load and when the file gives no name.
const std::string& SettingsName() { return gRun.name; }

void KeepWindowSettings(bool fullscreen, bool integerScale) {
    if (!gLoaded || gLeaveFile) return;
    gRun.fullscreen = fullscreen;
    gRun.integerScale = integerScale;
    const std::string text = FormatWindowSettings(gRun);
    // Spares the write when nothing changed. Without a file gReadText is empty while the text has
    // at least its header, so the first close creates one.
    if (text == gReadText) return;
    std::string error;
    if (gFolder.empty()) {
        error =
            "XDG_CONFIG_HOME and HOME are unset or not absolute, and the account has no "
            "home folder";
    } else if (WriteWindowSettingsFile(gFolder, text, error)) {
        // Remembers what is now on the disk, so a second call with the same choices writes
        // nothing.
        gReadText = text;
        return;
    }
    std::fprintf(stderr, "%s: cannot keep the window's settings: %s\n", gProgram.c_str(),
                 error.c_str());
}

// Writes a temporary file in the same folder and renames it over the real one, so a reader finds
// the old settings or the new, not a part. The same folder also keeps the rename within one file
// system.
bool WriteWindowSettingsFile(const std::string& folder, const std::string& text,
                             std::string& error) {
    const std::string path = folder + "/" + kFileName;
    std::string failed;
    int code = 0;
    if (!MakePrivateFolders(folder, failed, code)) {
        error = "cannot make " + failed + ": " + std::strerror(code);
        return false;
    }
    // A name of its own, so that two windows closing at once do not share it.
    std::string temp = path + ".XXXXXX";
    // Replaces the six X's inside temp itself, so from here on temp holds the real name for rename
    // and unlink.
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        error = "cannot write in " + folder + ": " + std::strerror(errno);
        return false;
    }
    int failure = 0;
    // Cleared so that a write that stops without setting errno is reported as EIO and not with a
    // stale reason.
    errno = 0;
    // The data is synced before the rename; otherwise a power cut could leave the settings' name
    // on an empty file.
    if (!WriteAll(fd, text) || fsync(fd) != 0) failure = errno ? errno : EIO;
    // Closes the file whatever happened before, and keeps the first failure as the one to report.
    if (close(fd) != 0 && failure == 0) failure = errno;
    if (failure == 0 && rename(temp.c_str(), path.c_str()) != 0) failure = errno;
    if (failure != 0) {
        // Removes the temporary file; the settings from before are still in place.
        unlink(temp.c_str());
        error = "cannot write " + path + ": " + std::strerror(failure);
        return false;
    }
    // The rename reaches the disk with the folder; a folder that cannot be
    // synced keeps the file all the same.
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}
