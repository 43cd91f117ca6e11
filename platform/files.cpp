#include "files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

int gFailNth = 0;    // the open that fails, counted down; 0 is none
int gFailError = 0;  // the error it fails with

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

// Makes a rename in the file's folder reach the disk. A folder this run may
// not read cannot be synced; the rename stands all the same.
int SyncFolder(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    const int fd = OpenPath(folder, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return 0;
    int error = fsync(fd) != 0 ? errno : 0;
    close(fd);
    // A file system that cannot sync a folder says so with EINVAL or EROFS.
    if (error == EINVAL || error == EROFS) error = 0;
    return error;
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
    const std::string path = PathOf(name);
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

int CloseFile(int handle) { return close(handle) != 0 ? errno : 0; }

int ReplaceFile(const CountedString& name, int handle, const void* data, size_t size) {
    const std::string path = PathOf(name);
    const std::string temp = path + ".new";
    const auto* bytes = static_cast<const uint8_t*>(data);
    struct stat st;
    if (fstat(handle, &st) != 0) return errno;
    // Only the holder of the lock uses the temporary name, so one found here
    // is what a crashed run left.
    const int removed = unlink(temp.c_str()) == 0 || errno == ENOENT ? 0 : errno;
    // Exclusive and never through a link, so nothing else is overwritten.
    const int fd = OpenPath(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd < 0) {
        const int error = errno;
        if (Refused(error) || (error == EEXIST && Refused(removed)))
            return RewriteInPlace(handle, bytes, size);
        return error;
    }
    int error = 0;
    if (!WriteAllAt(fd, bytes, size, 0)) {
        error = WriteFault;
    } else if (fchmod(fd, st.st_mode & 07777) != 0 || fsync(fd) != 0) {
        error = errno;
    }
    if (close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && rename(temp.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        unlink(temp.c_str());
        // A folder that keeps others' files (the sticky bit) may refuse the rename.
        return Refused(error) ? RewriteInPlace(handle, bytes, size) : error;
    }
    return SyncFolder(path);
}

void FailOpenForTest(int nth, int error) {
    gFailNth = nth;
    gFailError = error;
}
