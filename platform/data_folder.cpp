/*
 * Settles which folder holds the high-score table, makes it where it is missing and enters it. The
 * options from DataFolderOptions fill in a DataFolderChoice; EnterDataFolder turns that into a
 * path, through XdgDataFolder and HomeFolder if need be, and changes the current folder. Relative
 * paths change meaning at that moment, so AnchorToCurrentFolder has to run before it on those
 * meant from the old folder.
 */
#include "data_folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// False for nullptr too, so getenv's result can go straight in.
bool Absolute(const char* path) { return path && path[0] == '/'; }

}  // namespace

bool MakePrivateFolders(const std::string& path, std::string& failed, int& code) {
    // Cuts path at each slash and at its end: /a/b tries /a, then /a/b. Starting at 1 skips the
    // empty text before a leading slash.
    for (size_t end = 1; end <= path.size(); ++end) {
        if (end < path.size() && path[end] != '/') continue;
        const std::string part = path.substr(0, end);
        struct stat st {};
        if (stat(part.c_str(), &st) == 0) {
            // A folder that is there already keeps its mode.
            if (S_ISDIR(st.st_mode)) continue;
            failed = part;
            code = ENOTDIR;
            return false;
        }
        // The umask could take bits away; the folder is the player's alone.
        if (errno != ENOENT || mkdir(part.c_str(), 0700) != 0 || chmod(part.c_str(), 0700) != 0) {
            failed = part;
            code = errno;
            return false;
        }
    }
    return true;
}

const char DataFolderNotes[] =
    "Without --data-dir or --xdg-data-dir the high-score table is kept in the\n"
    "current folder. The desktop menu's entry starts the game with --xdg-data-dir.";

// The apply functions hold choice by reference, so it must outlive the returned options. Current
// also stands for no choice yet, which is how once refuses a second option.
std::vector<CommandOption> DataFolderOptions(DataFolderChoice& choice) {
    auto once = [&choice](std::string& error) {
        if (choice.kind == DataFolderChoice::Current) return true;
        error = "give --data-dir or --xdg-data-dir once";
        return false;
    };
    return {
        {"--data-dir", "DIR",
         "keep the high-score table in folder DIR, made\n(mode 0700) when it is missing",
         [&choice, once](const std::string& value, std::string& error) {
             if (!once(error)) return false;
             // An argument of --data-dir= arrives as an empty value; let through, it would make
             // EnterDataFolder blame XDG_DATA_HOME and HOME.
             if (value.empty()) {
                 error = "--data-dir needs a folder";
                 return false;
             }
             choice.kind = DataFolderChoice::Given;
             choice.dir = value;
             return true;
         }},
        {"--xdg-data-dir", nullptr,
         "keep it in $XDG_DATA_HOME/fourfall, or in\n~/.local/share/fourfall when XDG_DATA_HOME\n"
         "is unset or not absolute; made as above",
         [&choice, once](const std::string&, std::string& error) {
             if (!once(error)) return false;
             choice.kind = DataFolderChoice::Xdg;
             return true;
         }},
    };
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (Absolute(home)) return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* account = nullptr;
    // getpwuid_r returns 0 with account null when the user has no entry. The text of pw_dir lies
    // in buffer, so it is returned as a copy.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &account) == 0 && account &&
        Absolute(account->pw_dir))
        return account->pw_dir;
    return "";
}

std::string XdgDataFolder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (Absolute(xdg)) return std::string(xdg) + "/fourfall";
    const std::string home = HomeFolder();
    return home.empty() ? "" : home + "/.local/share/fourfall";
}

bool EnterDataFolder(const DataFolderChoice& choice, std::string& error) {
    if (choice.kind == DataFolderChoice::Current) return true;
    std::string dir = choice.kind == DataFolderChoice::Given ? choice.dir : XdgDataFolder();
    if (dir.empty()) {
        error =
            "cannot find a data folder: XDG_DATA_HOME and HOME are unset or not absolute, "
            "and the account has no home folder";
        return false;
    }
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    std::string failed;
    int code = 0;
    if (!MakePrivateFolders(dir, failed, code)) {
        // The failed folder is named separately only when it is a parent: for /a/b, a fault at /a
        // reads "/a/b: /a: " and the reason.
        error = "cannot make the data folder " + dir + ": " + (failed == dir ? "" : failed + ": ") +
                std::strerror(code);
        return false;
    }
    if (chdir(dir.c_str()) != 0) {
        error = "cannot enter the data folder " + dir + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void AnchorToCurrentFolder(std::string& path) {
    if (path.empty() || path[0] == '/') return;
    // Given nullptr and 0, getcwd allocates the text itself, hence the free below; when it fails,
    // path stays as it was.
    char* here = getcwd(nullptr, 0);
    if (here) path = std::string(here) + "/" + path;
    std::free(here);
}

void EnterDataFolderOrExit(const char* program, const DataFolderChoice& choice) {
    std::string error;
    if (EnterDataFolder(choice, error)) return;
    std::fprintf(stderr, "%s: %s\n", program, error.c_str());
    // Not the 64 of a usage error: the options were accepted, but the folder could not be used.
    std::exit(1);
}
