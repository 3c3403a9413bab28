// Exclusive use on POSIX, which has no share modes: a regular file carries
// a non-blocking exclusive advisory lock, so a second run that names it
// fails to open it, and the output is emptied only after it has been found
// to be a different file (device and inode) from the input. Devices, FIFOs
// and sockets are not locked, as Windows does not hold NUL or a pipe for
// one opener.
#include "file_io.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "ending.h"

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

// Holds an input opened: not a directory, not the report's own stream,
// and locked; closes it otherwise.
bool HoldInput(int fd, FileHandle* file) {
    struct stat info;
    if (fd < 0) return false;
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode) || IsTheReport(info) || !LockExclusive(fd, info)) {
        close(fd);
        return false;
    }
    *file = fd;
    return true;
}

}  // namespace

bool OpenExclusiveInput(const char* name, FileHandle* file) {
    return HoldInput(open(name, O_RDONLY | O_CLOEXEC), file);
}

bool OpenStandardInput(FileHandle* file) { return HoldInput(fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3), file); }

bool OpenStandardOutput(FileHandle input, FileHandle* file) {
    const int fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    struct stat in, out;
    if (fd < 0) return false;
    if (fstat(static_cast<int>(input), &in) != 0 || fstat(fd, &out) != 0 || SameFile(in, out) ||
        !LockExclusive(fd, out)) {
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

namespace {

// What replacing a file where it lies keeps: its names, and what it was.
struct Replacement {
    std::string path;    // the file, as it was named
    std::string folder;  // its folder
    std::string next;    // the new file beside it
    struct stat was;
};

// Syncs a folder, so that a file renamed into it is there after a crash; a
// file system that cannot sync a folder keeps nothing to sync.
bool SyncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = fsync(fd) == 0 || errno == EINVAL;
    close(fd);
    return synced;
}

// The new file, with signals that end the program removing it.
int CreateNext(Replacement* r) {
    const size_t slash = r->path.rfind('/');
    r->folder = slash == std::string::npos ? "." : slash == 0 ? "/" : r->path.substr(0, slash);
    std::string base = slash == std::string::npos ? r->path : r->path.substr(slash + 1);
    const char* suffix = ".varnex-XXXXXX";
    // A name too long for its folder with the suffix is cut: the new file's
    // name begins with as much of it as fits.
    const long longest = pathconf(r->folder.c_str(), _PC_NAME_MAX);
    const size_t room = (longest > 0 ? static_cast<size_t>(longest) : NAME_MAX) - std::strlen(suffix);
    if (base.size() > room) base.resize(room);
    r->next = (slash == std::string::npos ? "" : r->path.substr(0, slash + 1)) + base + suffix;
    CatchEndings();
    HoldEndings();
    const int fd = mkostemp(&r->next[0], O_CLOEXEC);
    RemoveOnEnding(fd >= 0 ? r->next.c_str() : nullptr);
    LetEndings();
    if (fd < 0) RestoreEndings();
    return fd;
}

// Removes the new file, which nothing ends the program for then.
void RemoveNext(const Replacement& r) {
    HoldEndings();
    unlink(r.next.c_str());
    RemoveOnEnding(nullptr);
    LetEndings();
    RestoreEndings();
}

// What the new file takes of the file: its owner and group where the
// process may set them, its permission bits, and with `keepDate` its
// modification time. A group that cannot be kept takes the group's
// permissions and the set-id bits with it, so that another group gets no
// access the file did not give it.
bool KeepWhatItWas(int fd, const struct stat& was, bool keepDate) {
    mode_t mode = was.st_mode & 07777;
    if (fchown(fd, was.st_uid, was.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), was.st_gid) != 0)
        mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID | S_IRWXG);
    if (fchmod(fd, mode) != 0) return false;
    const struct timespec times[2] = {{0, UTIME_OMIT}, was.st_mtim};
    return !keepDate || futimens(fd, times) == 0;
}

}  // namespace

InPlaceStatus OpenInPlace(const char* name, InPlaceFile* file) {
    struct stat link;
    if (lstat(name, &link) != 0) return kInPlaceNoInput;
    if (S_ISLNK(link.st_mode)) return kInPlaceSymbolicLink;
    if (S_ISDIR(link.st_mode)) return kInPlaceNoInput;
    if (!S_ISREG(link.st_mode)) return kInPlaceNotAFile;
    if (link.st_nlink > 1) return kInPlaceLinkedTwice;
    if (faccessat(AT_FDCWD, name, W_OK, AT_EACCESS) != 0) return kInPlaceNotWritable;
    // Opened without following a link, and the file that was looked at.
    const int fd = open(name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ELOOP ? kInPlaceSymbolicLink : kInPlaceNoInput;
    FileHandle input;
    struct stat opened;
    if (fstat(fd, &opened) != 0 || !SameFile(opened, link)) {
        close(fd);
        return kInPlaceNoInput;
    }
    if (!HoldInput(fd, &input)) return kInPlaceNoInput;
    Replacement* r = new (std::nothrow) Replacement;
    if (r == nullptr) {
        close(fd);
        return kInPlaceNoNewFile;
    }
    r->path = name;
    r->was = opened;
    const int next = CreateNext(r);
    if (next < 0) {
        delete r;
        close(fd);
        return kInPlaceNoNewFile;
    }
    file->input = input;
    file->output = next;
    file->state = r;
    return kInPlaceOpened;
}

bool ReplaceInPlace(InPlaceFile* file, bool keepDate) {
    Replacement* r = static_cast<Replacement*>(file->state);
    const int fd = static_cast<int>(file->output);
    bool done = KeepWhatItWas(fd, r->was, keepDate) && fsync(fd) == 0;
    done = close(fd) == 0 && done;
    if (done) {
        // One rename, with the file still held; the new file is the file's
        // then, and nothing ends the program for it.
        HoldEndings();
        done = rename(r->next.c_str(), r->path.c_str()) == 0;
        if (!done) unlink(r->next.c_str());
        RemoveOnEnding(nullptr);
        LetEndings();
        RestoreEndings();
        done = done && SyncFolder(r->folder);
    } else {
        RemoveNext(*r);
    }
    close(static_cast<int>(file->input));
    delete r;
    file->state = nullptr;
    return done;
}

void AbandonInPlace(InPlaceFile* file) {
    Replacement* r = static_cast<Replacement*>(file->state);
    close(static_cast<int>(file->output));
    RemoveNext(*r);
    close(static_cast<int>(file->input));
    delete r;
    file->state = nullptr;
}

// writev takes IOV_MAX pieces at most; a write that comes short goes on
// from the byte where it stopped, within its piece.
bool WriteAllPieces(FileHandle file, const Piece* pieces, size_t count) {
    struct iovec batch[IOV_MAX];
    size_t next = 0;     // the first piece not yet in a batch
    size_t skipped = 0;  // bytes of it written already
    while (next < count) {
        size_t k = 0;
        for (; k < IOV_MAX && next + k < count; ++k) {
            const Piece& piece = pieces[next + k];
            const size_t skip = k == 0 ? skipped : 0;
            batch[k].iov_base = const_cast<unsigned char*>(piece.bytes + skip);
            batch[k].iov_len = piece.size - skip;
        }
        ssize_t put = writev(static_cast<int>(file), batch, static_cast<int>(k));
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        for (size_t i = 0; i < k && static_cast<size_t>(put) >= batch[i].iov_len; ++i) {
            put -= static_cast<ssize_t>(batch[i].iov_len);
            ++next;
            skipped = 0;
        }
        if (put > 0) skipped += static_cast<size_t>(put);
    }
    return true;
}
