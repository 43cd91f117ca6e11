// The folder the program keeps its high-score file in. Without an option it
// is the current folder; --data-dir DIR and --xdg-data-dir name another, which
// the program makes when it is missing and then enters, so the file's name
// stays relative.
#pragma once

#include <string>
#include <vector>

#include "command_line.h"

struct DataFolderChoice {
    enum Kind { Current, Given, Xdg } kind = Current;
    std::string dir;  // for Given
};

// The options --data-dir DIR and --xdg-data-dir, which fill in choice.
std::vector<CommandOption> DataFolderOptions(DataFolderChoice& choice);
// What --help says about them.
extern const char DataFolderNotes[];

// $HOME when it is absolute, else the home folder of the user's account when
// that is; "" when neither is.
std::string HomeFolder();
// Makes each missing folder of path, parents first, with mode 0700 (the
// player's alone, whatever the umask); false with the one that failed and why.
bool MakePrivateFolders(const std::string& path, std::string& failed, int& code);

// The XDG folder: $XDG_DATA_HOME/fourfall, or $HOME/.local/share/fourfall when
// XDG_DATA_HOME is unset, empty or not absolute; the home folder of the user's
// account when HOME is not absolute either. "" when there is none.
std::string XdgDataFolder();

// Makes the chosen folder where it is missing (each folder made with mode
// 0700) and makes it the current folder; false with a one-line reason.
bool EnterDataFolder(const DataFolderChoice& choice, std::string& error);

// Makes a relative path absolute from the current folder, so that it names
// the same file after the program has entered its data folder or a replay's
// folder; an empty or absolute path stays as it is.
void AnchorToCurrentFolder(std::string& path);

// Both programs: enters the chosen folder, or writes the reason as one line on
// standard error and ends the run with exit code 1.
void EnterDataFolderOrExit(const char* program, const DataFolderChoice& choice);
