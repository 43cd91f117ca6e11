#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

std::string PathOf(const CountedString& name) {
    return std::string(reinterpret_cast<const char*>(name.Chars), name.Length);
}

// Writes all of data; false when the system takes less.
bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

int OpenFile(const CountedString& name, int& handle) {
    handle = open(PathOf(name).c_str(), O_RDWR | O_CLOEXEC);
    return handle < 0 ? errno : 0;
}

int CreateFile(const CountedString& name, int& handle) {
    handle = open(PathOf(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return handle < 0 ? errno : 0;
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

int ReplaceFile(const CountedString& name, const void* data, size_t size) {
    const std::string path = PathOf(name);
    // The permission bits of the old file, or those a newly created file gets.
    mode_t mode = 0;
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    // Exclusive and never through a link, so nothing else is overwritten.
    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temp = path + ".new" + std::to_string(getpid()) + "-" + std::to_string(attempt);
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && (errno != EEXIST || attempt == 99)) return errno;
    }
    int error = 0;
    if (!WriteAll(fd, static_cast<const uint8_t*>(data), size)) {
        error = WriteFault;
    } else if (fchmod(fd, mode) != 0 || fsync(fd) != 0) {
        error = errno;
    }
    if (close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && rename(temp.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) unlink(temp.c_str());
    return error;
}
