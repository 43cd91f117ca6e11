#include "files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "backend.h"

namespace {

int gFailNth = 0;    // the open that fails, counted down; 0 is none
int gFailError = 0;  // the error it fails with
SaveStepHook gStepHook = nullptr;
int gWriterHandle = -1;  // the file OpenForWriting holds, until it is closed
CountedString gTurnRecordName;

// 0 to go on with the step of a save, or the error the test gives it.
int Step(SaveStep step) { return gStepHook != nullptr ? gStepHook(step) : 0; }

std::string PathOf(const CountedString& name) {
    return std::string(reinterpret_cast<const char*>(name.Chars), name.Length);
}

// open(), tried again when a signal interrupts it.
int OpenPath(const std::string& path, int flags, mode_t mode = 0) {
    for (;;) {
        int fd = -1;
        if (gFailNth > 0 && --gFailNth == 0) {
            errno = gFailError;
        } else {
            fd = open(path.c_str(), flags | O_CLOEXEC, mode);
        }
        if (fd >= 0 || errno != EINTR) return fd;
    }
}

int Lock(int fd, int how) {
    while (flock(fd, how) != 0)
        if (errno != EINTR) return errno;
    return 0;
}

// Writes all of data at offset; false when the system takes less.
bool WriteAllAt(int fd, const uint8_t* data, size_t size, off_t offset) {
    while (size > 0) {
        const ssize_t n = pwrite(fd, data, size, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

// A refusal for lack of permission, as a folder that is not writable gives.
bool Refused(int error) { return error == EACCES || error == EPERM; }

// The same file contents, rewritten where they lie. The room is claimed
// first, so a full disk stops the write before any record changes.
int RewriteInPlace(int fd, const uint8_t* data, size_t size) {
    if (size > 0) {
        const int room = posix_fallocate(fd, 0, static_cast<off_t>(size));
        if (room == ENOSPC) return WriteFault;
        if (room != 0) return room;
    }
    if (!WriteAllAt(fd, data, size, 0)) return WriteFault;
    if (ftruncate(fd, static_cast<off_t>(size)) != 0 || fsync(fd) != 0) return errno;
    return 0;
}

// The folder part of a path, "." for a bare name.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The same path with its last part replaced by name.
std::string Beside(const std::string& path, const std::string& name) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? name : path.substr(0, slash + 1) + name;
}

std::string BaseOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Makes a rename in the file's folder reach the disk. A folder this run may
// not read cannot be synced; the rename stands all the same.
int SyncFolder(const std::string& path) {
    const int fd = OpenPath(FolderOf(path), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return 0;
    int error = fsync(fd) != 0 ? errno : 0;
    close(fd);
    // A file system that cannot sync a folder says so with EINVAL or EROFS.
    if (error == EINVAL || error == EROFS) error = 0;
    return error;
}

// A file a save makes for "fourfall.hsc" is named ".fourfall.hsc.Xy3kQ9":
// a dot, the file's name, a dot and six letters or digits.
constexpr size_t TagLength = 6;
constexpr char TagLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool IsTagLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool IsOwnName(const char* entry, const std::string& base) {
    const size_t length = std::strlen(entry);
    if (length != base.size() + 2 + TagLength || entry[0] != '.' ||
        base.compare(0, base.size(), entry + 1, base.size()) != 0 || entry[base.size() + 1] != '.')
        return false;
    for (size_t i = base.size() + 2; i < length; ++i)
        if (!IsTagLetter(entry[i])) return false;
    return true;
}

// A new name of the save's own beside path. Names only need to differ: one
// that is taken is met with EEXIST and another is drawn.
std::string OwnName(const std::string& path) {
    uint8_t noise[TagLength];
    if (getrandom(noise, sizeof noise, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof noise)) {
        static uint32_t count = 0;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        uint64_t mix = static_cast<uint64_t>(now.tv_nsec) ^ (uint64_t{++count} << 32) ^
                       static_cast<uint64_t>(getpid());
        for (uint8_t& b : noise) {
            mix = mix * 6364136223846793005u + 1442695040888963407u;
            b = static_cast<uint8_t>(mix >> 56);
        }
    }
    std::string name(1, '.');
    name += BaseOf(path);
    name += '.';
    for (uint8_t b : noise) name += TagLetters[b % (sizeof TagLetters - 1)];
    return name;
}

// Removes what a save that was killed left beside path: regular files of
// this user under the save's own names. A link, a folder, anything of
// another user or under any other name is left alone, and so is a folder
// this run may not list.
void RemoveLeftovers(const std::string& path) {
    DIR* folder = opendir(FolderOf(path).c_str());
    if (folder == nullptr) return;
    const std::string base = BaseOf(path);
    while (const dirent* entry = readdir(folder)) {
        if (!IsOwnName(entry->d_name, base)) continue;
        struct stat st;
        if (fstatat(dirfd(folder), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_uid == geteuid())
            unlinkat(dirfd(folder), entry->d_name, 0);
    }
    closedir(folder);
}

// The file a new table is written to: open, and named once path is set.
struct NewFile {
    int fd = -1;
    std::string path;  // empty while the file has no name
};

// A new file under a name of the save's own, made exclusively and never
// through a link, so nothing else is overwritten.
int MakeNamedFile(const std::string& path, mode_t mode, NewFile& made) {
    for (int tries = 0; tries < 100; ++tries) {
        const std::string temp = Beside(path, OwnName(path));
        int error = Step(SaveStep::Named);
        if (error == 0) {
            const int fd = OpenPath(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
            if (fd >= 0) {
                made = NewFile{fd, temp};
                return 0;
            }
            error = errno;
        }
        if (error != EEXIST) return error;
    }
    return EEXIST;
}

// An unnamed file in path's folder where its file system makes them, else a
// named one. EOPNOTSUPP says the file system has none; a kernel that does
// not know O_TMPFILE takes it for O_DIRECTORY (EISDIR) or refuses it (EINVAL).
int MakeNewFile(const std::string& path, mode_t mode, NewFile& made) {
    int error = Step(SaveStep::Unnamed);
    if (error == 0) {
        const int fd = OpenPath(FolderOf(path), O_TMPFILE | O_WRONLY, mode);
        if (fd >= 0) {
            made = NewFile{fd, ""};
            return 0;
        }
        error = errno;
    }
    if (error != EOPNOTSUPP && error != EISDIR && error != EINVAL) return error;
    return MakeNamedFile(path, mode, made);
}

// Writes the table, gives the file its mode (keep: the old file's bits) and
// puts it on the disk.
int WriteNewFile(int fd, const uint8_t* data, size_t size, bool keep, mode_t mode) {
    int error = Step(SaveStep::Write);
    if (error == 0 && !WriteAllAt(fd, data, size, 0)) error = WriteFault;
    if (error == 0) error = Step(SaveStep::Sync);
    if (error == 0 && ((keep && fchmod(fd, mode) != 0) || fsync(fd) != 0)) error = errno;
    return error;
}

// Gives the unnamed file a name of the save's own: by the file itself
// (AT_EMPTY_PATH, the shorter way, which older kernels grant to privileged
// runs only), else through /proc. A kill while the link is made still lets
// it finish, so the shorter it takes, the fewer kills leave the name.
int LinkIn(const std::string& path, NewFile& made) {
    const std::string self = "/proc/self/fd/" + std::to_string(made.fd);
    for (int tries = 0; tries < 100; ++tries) {
        const std::string temp = Beside(path, OwnName(path));
        int error = Step(SaveStep::Link);
        if (error == 0) {
            if (linkat(made.fd, "", AT_FDCWD, temp.c_str(), AT_EMPTY_PATH) == 0 ||
                (errno != EEXIST &&
                 linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0)) {
                made.path = temp;
                return 0;
            }
            error = errno;
        }
        if (error != EEXIST) return error;
    }
    return EEXIST;
}

// The file the name holds now, open for reading and writing under this run's
// lock alone (OpenForWriting).
int OpenAlone(const std::string& path, int& handle) {
    handle = -1;
    // Each turn waits for the writer before it; a hundred replacements in a
    // row mean something other than runs of this program is at work.
    for (int turn = 0; turn < 100; ++turn) {
        int fd = OpenPath(path, O_RDWR);
        if (fd < 0 && errno == ENOENT)
            fd = OpenPath(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return errno;
        }
        const int error = Lock(fd, LOCK_EX);
        if (error != 0) {
            close(fd);
            return error;
        }
        struct stat held, named;
        if (fstat(fd, &held) != 0) {
            const int failure = errno;
            close(fd);
            return failure;
        }
        if (stat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino) {
            handle = fd;
            return 0;
        }
        // The writer before replaced the file while this run waited.
        close(fd);
    }
    return EBUSY;
}

}  // namespace

int OpenFile(const CountedString& name, int& handle) {
    handle = OpenPath(PathOf(name), O_RDWR);
    return handle < 0 ? errno : 0;
}

int CreateFile(const CountedString& name, int& handle) {
    handle = OpenPath(PathOf(name), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    return handle < 0 ? errno : 0;
}

int LockForReading(int handle) { return Lock(handle, LOCK_SH); }

int OpenForWriting(const CountedString& name, int& handle) {
    gTurnRecordName = CountedString{};
    BackendWriterTurnBegins();
    const int error = OpenAlone(PathOf(name), handle);
    if (error != 0) {
        BackendWriterTurnEnds();
    } else {
        gWriterHandle = handle;
    }
    return error;
}

int AtEndOfFile(int handle, bool& atEnd) {
    struct stat st;
    if (fstat(handle, &st) != 0) return errno;
    const off_t position = lseek(handle, 0, SEEK_CUR);
    if (position < 0) return errno;
    atEnd = position >= st.st_size;
    return 0;
}

int ReadRecord(int handle, void* record, size_t size) {
    auto* out = static_cast<uint8_t*>(record);
    while (size > 0) {
        const ssize_t n = read(handle, out, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return ReadFault;
        out += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

int CloseFile(int handle) {
    const int error = close(handle) != 0 ? errno : 0;
    if (gWriterHandle >= 0 && handle == gWriterHandle) {
        gWriterHandle = -1;
        BackendWriterTurnEnds();
    }
    return error;
}

// A kill at any moment leaves the old table or the new one and, at worst,
// one file under a name of the save's own: an unnamed file goes with the
// run that made it, and Linux has no call that puts one in place of a name,
// so it takes a name of its own (link) just before the rename. A kill
// between the two, or while a named file is written on a file system
// without unnamed files, leaves that name, and the next save removes it.
// Only the holder of the lock is between making its file and the rename (a
// writer that waited for the lock takes it on the file the name holds
// now), so the files found there are no other run's work in progress.
int ReplaceFile(const CountedString& name, int handle, const void* data, size_t size) {
    const std::string path = PathOf(name);
    const auto* bytes = static_cast<const uint8_t*>(data);
    struct stat st;
    if (fstat(handle, &st) != 0) return errno;
    // A regular file's mode is kept; a link to a device or anything else
    // gets the mode a new file gets, the umask applied to 0666.
    const bool keep = S_ISREG(st.st_mode);
    const mode_t mode = keep ? 0600 : 0666;
    RemoveLeftovers(path);
    NewFile made;
    int error = MakeNewFile(path, mode, made);
    if (error == 0) error = WriteNewFile(made.fd, bytes, size, keep, st.st_mode & 07777);
    if (error == 0 && made.path.empty() && LinkIn(path, made) != 0) {
        // No way to link the unnamed file in: a named one then, where a
        // fault of the folder itself shows again.
        close(made.fd);
        made = NewFile{};
        error = MakeNamedFile(path, mode, made);
        if (error == 0) error = WriteNewFile(made.fd, bytes, size, keep, st.st_mode & 07777);
    }
    if (error == 0) error = Step(SaveStep::Rename);
    if (error == 0 && rename(made.path.c_str(), path.c_str()) != 0) error = errno;
    // Closed after the rename, so that the rename follows the link at once;
    // the file is on the disk already.
    const int closed = made.fd >= 0 && close(made.fd) != 0 ? errno : 0;
    if (error != 0) {
        if (!made.path.empty()) unlink(made.path.c_str());
        // A folder that may not be written refuses the new file; one that
        // keeps others' files (the sticky bit) may refuse the rename.
        return Refused(error) ? RewriteInPlace(handle, bytes, size) : error;
    }
    if (closed != 0) return closed;
    error = Step(SaveStep::SyncFolder);
    return error != 0 ? error : SyncFolder(path);
}

void FailOpenForTest(int nth, int error) {
    gFailNth = nth;
    gFailError = error;
}

void SetSaveStepHookForTest(SaveStepHook hook) { gStepHook = hook; }

void NoteTurnRecordName(const CountedString& name) { gTurnRecordName = name; }

const CountedString& TurnRecordName() { return gTurnRecordName; }

void ResetFiles() {
    if (gWriterHandle >= 0) CloseFile(gWriterHandle);
    gTurnRecordName = CountedString{};
}
