// Exclusive use on POSIX, which has no share modes: a regular file carries
// a non-blocking exclusive advisory lock, so a second run that names it
// fails to open it, and the output is emptied only after it has been found
// to be a different file (device and inode) from the input. Devices, FIFOs
// and sockets are not locked, as Windows does not hold NUL or a pipe for
// one opener.
#include "file_io.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the file is the object that standard output writes to, where
// the report lines go: a regular file, a pipe, a FIFO, a socket, told by
// device and inode. The report and the output would then be one stream.
// On Windows the shell's redirection holds such a file open, so that it
// cannot be opened for exclusive use either. A character device (the
// null device, a terminal) keeps no bytes of its own to mix.
bool IsTheReport(const struct stat& file) {
    struct stat out;
    return fstat(STDOUT_FILENO, &out) == 0 && !S_ISCHR(out.st_mode) && SameFile(file, out);
}

// Only a lock that another opener holds counts as a refusal; a file that
// cannot be locked at all (some network file systems) is used without one.
bool LockExclusive(int fd, const struct stat& file) {
    if (!S_ISREG(file.st_mode)) return true;
    return flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
}

}  // namespace

bool OpenExclusiveInput(const char* name, FileHandle* file) {
    const int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info;
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode) || IsTheReport(info) ||
        !LockExclusive(fd, info)) {
        close(fd);
        return false;
    }
    *file = fd;
    return true;
}

bool OpenExclusiveOutput(const char* name, FileHandle input, FileHandle* file) {
    // No O_TRUNC: the file is emptied only once it is known to be safe.
    const int fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    struct stat in, out;
    const bool safe = fstat(static_cast<int>(input), &in) == 0 &&
                      fstat(fd, &out) == 0 &&
                      !SameFile(in, out) && !IsTheReport(out) &&
                      LockExclusive(fd, out) &&
                      (!S_ISREG(out.st_mode) || out.st_size == 0 || ftruncate(fd, 0) == 0);
    if (!safe) {
        close(fd);
        return false;
    }
    *file = fd;
    return true;
}

int64_t ReadSome(FileHandle file, unsigned char* buffer, size_t size) {
    for (;;) {
        const ssize_t got = read(static_cast<int>(file), buffer, size);
        if (got >= 0) return got;
        if (errno != EINTR) return -1;
    }
}

bool WriteAll(FileHandle file, const unsigned char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t put = write(static_cast<int>(file), bytes, size);
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

bool KeepModificationTime(FileHandle input, FileHandle output) {
    struct stat in, out;
    if (fstat(static_cast<int>(output), &out) != 0) return false;
    if (!S_ISREG(out.st_mode)) return true;
    if (fstat(static_cast<int>(input), &in) != 0) return false;
    const struct timespec times[2] = {{0, UTIME_OMIT}, in.st_mtim};
    return futimens(static_cast<int>(output), times) == 0;
}

bool CloseFile(FileHandle file) {
    return close(static_cast<int>(file)) == 0;
}
