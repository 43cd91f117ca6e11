// The window's own choices, kept from one run to the next in a small text
// file: $XDG_CONFIG_HOME/fourfall/settings, or ~/.config/fourfall/settings
// when XDG_CONFIG_HOME is unset or not absolute. Each line is a key, white
// space and a value; blank lines and lines starting with # are left aside:
//
//   fullscreen yes|no      the window opens fullscreen
//   integer-scale yes|no   whole-number scaling only
//   arrow-keys yes|no      the cursor keys type the keypad's digits
//   name NAME              the name a gamepad's name button types
//
// A key the program does not know is kept as its line is. The window writes
// the file when it closes: the choices in effect then, the name and the
// unknown lines as they were read. The game's own settings (sound, level,
// block style) are not kept here.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/command_line.h"

// The longest line and the largest file read; anything longer is damaged.
constexpr size_t kSettingsLineMax = 1000;
constexpr size_t kSettingsFileMax = 65536;

struct WindowSettings {
    bool fullscreen = false;
    bool integerScale = false;
    bool arrowKeys = false;
    std::string name;                 // "" when the file has no name line
    std::vector<std::string> others;  // the lines of keys not known here
};

// The file's text as settings; false, with the line and what is wrong with
// it in error, for a damaged file. settings is left at the defaults then.
bool ParseWindowSettings(const std::string& text, WindowSettings& settings, std::string& error);
// The settings as the file's text, with a comment that says what it holds.
std::string FormatWindowSettings(const WindowSettings& settings);

// The folder of the file: xdgConfigHome/fourfall when it is absolute, else
// home/.config/fourfall when home is absolute; "" when neither is.
std::string WindowSettingsFolderFrom(const char* xdgConfigHome, const char* home);

// The choices given on the command line; unset ones come from the file.
struct WindowSettingsGiven {
    std::optional<bool> fullscreen, integerScale, arrowKeys;
};
// --fullscreen/--windowed, --integer-scale/--no-integer-scale and
// --arrow-keys/--no-arrow-keys, which fill in given.
std::vector<CommandOption> WindowSettingsOptions(WindowSettingsGiven& given);
// What --help says about the file.
extern const char WindowSettingsNotes[];

// The window's main: this run's window keeps its choices in the file, the
// options given winning over it; program names the run in its messages.
void UseWindowSettings(const char* program, const WindowSettingsGiven& given);
// As the window opens: reads the file (from $XDG_CONFIG_HOME or HOME, or the
// account's home folder) and gives the run's settings; false, and nothing
// read, when UseWindowSettings was not called. A file that cannot be read or
// is damaged is one line on standard error; the run starts with the
// defaults and leaves that file as it is. A run without a window reads
// nothing and says nothing.
bool LoadWindowSettings(WindowSettings& settings);
// The name line's value, "" when there is none (the login name stands).
const std::string& SettingsName();
// The window closes as it is now: the file takes its state when that
// differs from what it holds, written whole under a temporary name in the
// same folder, synced and renamed over the file. A failure is one line on
// standard error; the run goes on. Nothing is written when the settings
// were not loaded.
void KeepWindowSettings(bool fullscreen, bool integerScale);

// The settings file written by folder alone, for the tests: false with a
// one-line reason.
bool WriteWindowSettingsFile(const std::string& folder, const std::string& text,
                             std::string& error);
