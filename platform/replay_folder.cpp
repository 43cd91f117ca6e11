// The replay's private folder with the recorded table in it, and the signals
// that end a replay.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "recording.h"

namespace {

const char* gReplayProgram = "";
std::string gReplayFolder, gReplayTable, gReplayKeepAs;

// The folder's path for the signal handler, which may not allocate; empty
// while there is none.
char gFolderForSignals[4096];
// A file the run writes under a name of its own until it is complete.
char gFileForSignals[4096];
bool gEndOnSignals = false;
// The signals that end a replay, each unless it was ignored at the start.
sigset_t gEndingSignals;

// Async-signal-safe: system calls on the folder alone. The game makes only
// plain files there.
void RemoveFolderNow() {
    if (!gFolderForSignals[0]) return;
    const int dir = ::open(gFolderForSignals, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir >= 0) {
        alignas(8) char buffer[4096];
        // Removing entries while reading the folder may hide some from this
        // pass; the next pass finds them.
        for (int pass = 0; pass < 8; ++pass) {
            bool removed = false;
            ::lseek(dir, 0, SEEK_SET);
            for (;;) {
                // glibc takes a void*, emscripten's libc a dirent: the pointer fits both.
                const ssize_t got =
                    ::getdents64(dir, reinterpret_cast<struct dirent64*>(buffer), sizeof buffer);
                if (got <= 0) break;
                for (ssize_t at = 0; at < got;) {
                    const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
                    at += entry->d_reclen;
                    const char* name = entry->d_name;
                    if (name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2]))) continue;
                    if (::unlinkat(dir, name, 0) == 0 || ::unlinkat(dir, name, AT_REMOVEDIR) == 0)
                        removed = true;
                }
            }
            if (!removed) break;
        }
        ::close(dir);
    }
    ::rmdir(gFolderForSignals);
}

void EndOnSignal(int sig) {
    if (gFileForSignals[0]) ::unlink(gFileForSignals);
    RemoveFolderNow();
    // The exit code says which signal ended the run: 128 + its number.
    ::_exit(128 + sig);
}

void LeaveReplayFolder() {
    namespace fs = std::filesystem;
    HoldReplaySignals();  // the table is kept whole or not at all
    std::error_code ec;
    const fs::path table = fs::path(gReplayFolder) / gReplayTable;
    if (!gReplayKeepAs.empty() && fs::exists(table, ec) &&
        !fs::copy_file(table, gReplayKeepAs, fs::copy_options::overwrite_existing, ec)) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", gReplayProgram, gReplayKeepAs.c_str(),
                     ec.message().c_str());
    }
    fs::remove_all(gReplayFolder, ec);
}

}  // namespace

bool LayRecordedTable(const Recording& r, const std::string& path, int& err) {
    err = 0;
    if (r.tableUnusable) {
        // Nothing is ever made at the link's target: the game creates files
        // only with O_EXCL | O_NOFOLLOW.
        if (::symlink("no-such-table", path.c_str()) == 0) return true;
        err = errno;
        return false;
    }
    if (!r.hasTable) return true;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    size_t done = 0;
    while (fd >= 0 && done < r.table.size()) {
        const ssize_t n = ::write(fd, r.table.data() + done, r.table.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    err = errno;
    bool ok = fd >= 0 && done == r.table.size();
    if (fd >= 0 && ::close(fd) != 0) {
        err = errno;
        ok = false;
    }
    return ok;
}

bool EnterReplayFolder(const char* program, const Recording& r, const std::string& tableName,
                       const std::string& keepAs, std::string& error) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = (tmp && tmp[0] == '/') ? tmp : "/tmp";
    pattern += "/fourfall-replay-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // No signal comes between the folder's making and its name being known
    // to the handler.
    sigset_t ending, before;
    ::sigemptyset(&ending);
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) ::sigaddset(&ending, sig);
    ::sigprocmask(SIG_BLOCK, &ending, &before);
    const bool made = ::mkdtemp(buffer.data()) != nullptr;
    const int makeErr = errno;
    if (made && buffer.size() <= sizeof gFolderForSignals)
        std::memcpy(gFolderForSignals, buffer.data(), buffer.size());
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    if (!made) {
        error = "cannot make a folder for the replay in " + pattern.substr(0, pattern.rfind('/')) +
                ": " + std::strerror(makeErr);
        return false;
    }
    gReplayProgram = program;
    gReplayFolder = buffer.data();
    gReplayTable = tableName;
    gReplayKeepAs = keepAs;
    std::atexit(LeaveReplayFolder);
    const std::string path = gReplayFolder + "/" + tableName;
    int err = 0;
    if (!LayRecordedTable(r, path, err)) {
        error = r.tableUnusable
                    ? "cannot make the recorded unusable table " + path + ": " + std::strerror(err)
                    : "cannot write the recorded table to " + path + ": " + std::strerror(err);
        return false;
    }
    if (::chdir(gReplayFolder.c_str()) != 0) {
        error = "cannot enter " + gReplayFolder + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

const std::string& ReplayFolderPath() { return gReplayFolder; }

bool LayRecordedTableAgain(const std::string& folder, const Recording& r,
                           const std::string& tableName, std::string& error) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        error = "cannot open " + folder + ": " + std::strerror(errno);
        return false;
    }
    std::vector<std::string> names;
    // cppcheck-suppress readdirCalled ; one thread reads it (readdir_r is deprecated)
    while (const struct dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2]))) continue;
        names.emplace_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        if (::unlink(path.c_str()) != 0) {
            error = "cannot remove " + path + ": " + std::strerror(errno);
            return false;
        }
    }
    int err = 0;
    const std::string path = folder + "/" + tableName;
    if (LayRecordedTable(r, path, err)) return true;
    error = "cannot lay the recorded table down again at " + path + ": " + std::strerror(err);
    return false;
}

void EndReplayOnSignals() {
    ::sigemptyset(&gEndingSignals);
    struct sigaction ending {};
    ending.sa_handler = EndOnSignal;
    // One signal at a time: a second waits while the first removes the folder.
    ::sigemptyset(&ending.sa_mask);
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) ::sigaddset(&ending.sa_mask, sig);
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        ::sigaction(sig, &ending, nullptr);
        ::sigaddset(&gEndingSignals, sig);
    }
    gEndOnSignals = true;
}

void RemoveOnReplaySignal(const char* path) {
    sigset_t ending, before;
    ::sigemptyset(&ending);
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) ::sigaddset(&ending, sig);
    ::sigprocmask(SIG_BLOCK, &ending, &before);
    const size_t n = path ? std::strlen(path) : 0;
    if (n < sizeof gFileForSignals) {
        std::memcpy(gFileForSignals, path ? path : "", n);
        gFileForSignals[n] = '\0';
    }
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

void HoldReplaySignals() {
    if (gEndOnSignals) ::sigprocmask(SIG_BLOCK, &gEndingSignals, nullptr);
}
