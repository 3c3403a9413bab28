// Exclusive use on POSIX, which has no share modes: a regular file carries
// a non-blocking exclusive advisory lock, so a second run that names it
// fails to open it, and the output is emptied only after it has been found
// to be a different file (device and inode) from the input. Devices, FIFOs
// and sockets are not locked, as Windows does not hold NUL or a pipe for
// one opener.
#include "held_files.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/fs.h>
#endif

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

bool CloseFile(FileHandle file) {
    return close(static_cast<int>(file)) == 0;
}

bool IsStandardOutputFile(const char* name) {
    struct stat file;
    return stat(name, &file) == 0 && IsTheReport(file);
}

namespace {

// Replacing a file where it lies: its folder is opened once, and every
// name below is taken in it, so that the folder moved, or a folder on
// its path swapped for a link, changes nothing. What can make the rename
// fail, or the new file differ from the file in what it keeps, is found
// before a byte is written (the folder must open for reading, to be
// synced); what follows the rename cannot fail the run.
struct Replacement {
    int folder = -1;       // the file's folder
    std::string base;      // the file's name in it
    std::string next;      // the new file's
    struct stat was;       // the file as it was opened
    struct stat place;     // its folder, as it was opened
    bool flushed = false;  // the new file is on the disk
    bool synced = false;   // and so is its folder
    bool renamed = false;  // the new file has taken the file's place
};

void Forget(Replacement* r) {
    if (r->folder >= 0) close(r->folder);
    delete r;
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Syncs the folder, so that a name renamed in it is there after a crash;
// a file system that cannot sync a folder keeps nothing to sync.
bool SyncFolder(int folder) { return fsync(folder) == 0 || errno == EINVAL; }

// Whether the user may replace a file in a sticky folder (the kernel's
// rule: the file's owner, the folder's, or root).
bool MayReplaceIn(const struct stat& folder, const struct stat& file) {
    const uid_t user = geteuid();
    return (folder.st_mode & S_ISVTX) == 0 || user == 0 || file.st_uid == user || folder.st_uid == user;
}

// Whether a file or folder is append-only or immutable, which no rename
// over it or in it gets past, root's neither; where the system tells.
bool IsFixed(int fd) {
#if defined(FS_IOC_GETFLAGS)
    int flags = 0;
    return ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
#else
    (void)fd;
    return false;
#endif
}

// Whether a file system or another file is mounted on the file (a bind
// mount of a file keeps its device): the rename would find it busy.
bool IsMountPoint(int fd, const struct stat& file, const struct stat& folder) {
    if (file.st_dev != folder.st_dev) return true;
#if defined(STATX_ATTR_MOUNT_ROOT)
    struct statx x;
    if (statx(fd, "", AT_EMPTY_PATH, 0, &x) == 0 && (x.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0)
        return (x.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
#endif
    return false;
}

bool InGroup(gid_t group) {
    if (getegid() == group) return true;
    const int count = getgroups(0, nullptr);
    if (count <= 0) return false;
    gid_t* groups = new (std::nothrow) gid_t[count];
    bool member = false;
    if (groups != nullptr) {
        const int got = getgroups(count, groups);
        for (int i = 0; i < got && !member; ++i) member = groups[i] == group;
    }
    delete[] groups;
    return member;
}

// The new file gets the file's owner and group, or the run is refused: a
// file in its place under another owner or group would give access that
// it did not give. Its set-group-id bit is kept only by a member of the
// group (or root): for anyone else chmod drops it without a word.
bool KeepOwner(int fd, const struct stat& was) {
    struct stat made;
    if (fstat(fd, &made) != 0) return false;
    if ((made.st_uid != was.st_uid || made.st_gid != was.st_gid) && fchown(fd, was.st_uid, was.st_gid) != 0)
        return false;
    return (was.st_mode & S_ISGID) == 0 || geteuid() == 0 || InGroup(was.st_gid);
}

// The names of a file's extended attributes, each ending in NUL (none
// where its file system keeps none); false when they cannot be listed.
bool ListAttributes(int fd, std::string* names) {
    for (;;) {
        const ssize_t size = flistxattr(fd, nullptr, 0);
        if (size < 0) {
            names->clear();
            return errno == ENOTSUP;
        }
        names->resize(static_cast<size_t>(size));
        const ssize_t got = size == 0 ? 0 : flistxattr(fd, &(*names)[0], names->size());
        if (got >= 0) {
            names->resize(static_cast<size_t>(got));
            return true;
        }
        if (errno != ERANGE) return false;
    }
}

bool AttributeValue(int fd, const char* name, std::string* value) {
    for (;;) {
        const ssize_t size = fgetxattr(fd, name, nullptr, 0);
        if (size < 0) return false;
        value->resize(static_cast<size_t>(size));
        const ssize_t got = size == 0 ? 0 : fgetxattr(fd, name, &(*value)[0], value->size());
        if (got >= 0) {
            value->resize(static_cast<size_t>(got));
            return true;
        }
        if (errno != ERANGE) return false;
    }
}

bool Listed(const std::string& names, const char* name) {
    for (size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1)
        if (std::strcmp(names.c_str() + at, name) == 0) return true;
    return false;
}

// Gives `to` exactly the extended attributes of `from`: its access
// control list among them (system.posix_acl_access, as the kernel gives
// it and takes it back), its user's attributes, its labels; and takes
// from `to` every other, such as the access list that a folder's default
// list gave the new file. False when any of it could not be done.
bool CopyAttributes(int from, int to) {
    std::string names, theirs, value, now;
    if (!ListAttributes(from, &names) || !ListAttributes(to, &theirs)) return false;
    for (size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
        const char* name = names.c_str() + at;
        if (!AttributeValue(from, name, &value)) return false;
        if (AttributeValue(to, name, &now) && now == value) continue;
        if (fsetxattr(to, name, value.data(), value.size(), 0) != 0) return false;
    }
    for (size_t at = 0; at < theirs.size(); at += std::strlen(theirs.c_str() + at) + 1) {
        const char* name = theirs.c_str() + at;
        if (!Listed(names, name) && fremovexattr(to, name) != 0 && errno != ENODATA) return false;
    }
    return true;
}

// Six letters or digits for a new file's name, another on each call.
void NameSuffix(char* six) {
    static const char kCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static uint64_t turn = 0;
    struct timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    uint64_t mix = 0;
    if (getentropy(&mix, sizeof mix) != 0) mix = 0;
    mix ^= static_cast<uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15u ^ static_cast<uint64_t>(now.tv_sec) ^
           static_cast<uint64_t>(getpid()) << 40 ^ ++turn * 0xC2B2AE3D27D4EB4Fu;
    for (int i = 0; i < 6; ++i) {
        six[i] = kCharacters[mix % 62];
        mix /= 62;
    }
}

// A name for a file of the run's own beside the file: as much of the
// file's name as leaves room in the folder for ".varnex-" and six letters
// or digits, which the caller chooses.
std::string NameBeside(const Replacement& r) {
    const char* suffix = ".varnex-XXXXXX";
    const long longest = fpathconf(r.folder, _PC_NAME_MAX);
    const size_t room = (longest > 0 ? static_cast<size_t>(longest) : NAME_MAX) - std::strlen(suffix);
    return r.base.substr(0, room) + suffix;
}

// The new file, made anew in the folder (never over another file), with
// signals that end the program removing it.
int CreateNext(Replacement* r) {
    r->next = NameBeside(*r);
    CatchEndings();
    int fd = -1;
    for (int tries = 0; tries < 100 && fd < 0; ++tries) {
        NameSuffix(&r->next[r->next.size() - 6]);
        HoldEndings();
        fd = openat(r->folder, r->next.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        const bool taken = fd < 0 && errno == EEXIST;
        if (fd >= 0 && !RemoveOnEndingIn(r->folder, r->next.c_str())) {
            close(fd);
            unlinkat(r->folder, r->next.c_str(), 0);
            fd = -1;
        }
        LetEndings();
        if (fd < 0 && !taken) break;
    }
    return fd;
}

// Removes the new file, which nothing ends the program for then.
void RemoveNext(const Replacement& r) {
    HoldEndings();
    unlinkat(r.folder, r.next.c_str(), 0);
    ForgetOnEndingIn(r.folder, r.next.c_str());
    LetEndings();
}

// The file's old bytes kept under its name and `suffix` too, replacing an
// older file of that name: a second name of the file, made under a name
// of its own and then renamed there, so that an older backup stays whole
// until the new one takes its place. While endings are held.
bool KeepBackup(const Replacement& r, const char* suffix) {
    std::string second = NameBeside(r);
    bool made = false;
    for (int tries = 0; tries < 100 && !made; ++tries) {
        NameSuffix(&second[second.size() - 6]);
        made = linkat(r.folder, r.base.c_str(), r.folder, second.c_str(), 0) == 0;
        if (!made && errno != EEXIST) return false;
    }
    if (made && renameat(r.folder, second.c_str(), r.folder, (r.base + suffix).c_str()) == 0) return true;
    if (made) unlinkat(r.folder, second.c_str(), 0);
    return false;
}

// The replacement of a file of many in turn.
Replacement* Of(const InPlaceFile* files, size_t i) { return static_cast<Replacement*>(files[i].state); }

// Whether two replacements are in one folder, or on one file system.
bool SameFolder(const Replacement& a, const Replacement& b) { return SameFile(a.place, b.place); }
bool SameFileSystem(const Replacement& a, const Replacement& b) { return a.place.st_dev == b.place.st_dev; }

// The first replacement before the i-th that `same` takes for its like
// and `also` holds for; null for none.
template <typename Same, typename Also>
const Replacement* EarlierLike(const InPlaceFile* files, size_t i, Same same, Also also) {
    for (size_t j = 0; j < i; ++j)
        if (also(*Of(files, j)) && same(*Of(files, j), *Of(files, i))) return Of(files, j);
    return nullptr;
}

// What is refused before the new file is made: a rename that the
// folder's or the file's rules forbid.
InPlaceStatus CheckReplaceable(int input, const Replacement& r) {
    if (!MayReplaceIn(r.place, r.was)) return kInPlaceSticky;
    if (IsFixed(input) || IsFixed(r.folder)) return kInPlaceFixed;
    if (IsMountPoint(input, r.was, r.place)) return kInPlaceMountPoint;
    return kInPlaceOpened;
}

// Whether the name still leads to the file that was read, and the file
// is as it was: the same size, times and number of names. Another
// program's change (an editor's save, an append, a rewrite, a new name)
// is kept rather than replaced.
bool AsItWas(int input, const Replacement& r) {
    struct stat now, named;
    return fstat(input, &now) == 0 && fstatat(r.folder, r.base.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           SameFile(named, r.was) && SameFile(now, r.was) && now.st_size == r.was.st_size &&
           now.st_nlink == r.was.st_nlink && SameTime(now.st_mtim, r.was.st_mtim) &&
           SameTime(now.st_ctim, r.was.st_ctim);
}

// What the new file takes of the file once it is written: its extended
// attributes again (a write removes file capabilities), then its mode,
// set-id bits too (a write clears them), and with `keepDate` its
// modification time.
bool KeepWhatItWas(int input, int fd, const struct stat& was, bool keepDate) {
    struct stat made;
    const struct timespec times[2] = {{0, UTIME_OMIT}, was.st_mtim};
    return CopyAttributes(input, fd) && fchmod(fd, was.st_mode & 07777) == 0 && fstat(fd, &made) == 0 &&
           (made.st_mode & 07777) == (was.st_mode & 07777) && (!keepDate || futimens(fd, times) == 0);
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
    Replacement* r = new (std::nothrow) Replacement;
    if (r == nullptr) return kInPlaceNoNewFile;
    const std::string path = name;
    const size_t slash = path.rfind('/');
    r->base = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    r->folder = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (r->folder < 0 || fstat(r->folder, &r->place) != 0) {
        Forget(r);
        return kInPlaceFolderNotSynced;
    }
    // Opened in the folder without following a link, never waiting for a
    // writer (a FIFO put in its place), and the file that was looked at.
    const int fd = openat(r->folder, r->base.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    FileHandle input;
    if (fd < 0 || fstat(fd, &r->was) != 0 || !S_ISREG(r->was.st_mode) || !SameFile(r->was, link)) {
        if (fd >= 0) close(fd);
        Forget(r);
        return fd < 0 && errno == ELOOP ? kInPlaceSymbolicLink : kInPlaceNoInput;
    }
    // From here on it is read as any file is.
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        Forget(r);
        return kInPlaceNoInput;
    }
    if (!HoldInput(fd, &input)) {
        Forget(r);
        return kInPlaceNoInput;
    }
    InPlaceStatus status = CheckReplaceable(fd, *r);
    const int next = status == kInPlaceOpened ? CreateNext(r) : -1;
    if (status == kInPlaceOpened && next < 0) status = kInPlaceNoNewFile;
    // What the new file keeps is given it now, before its bytes: where
    // that cannot be done, nothing is written.
    if (status == kInPlaceOpened && !KeepOwner(next, r->was)) status = kInPlaceOwnerNotKept;
    if (status == kInPlaceOpened && !CopyAttributes(fd, next)) status = kInPlaceAttributesNotKept;
    if (status != kInPlaceOpened) {
        if (next >= 0) {
            close(next);
            RemoveNext(*r);
        }
        close(fd);
        Forget(r);
        return status;
    }
    file->input = input;
    file->output = next;
    file->state = r;
    return kInPlaceOpened;
}

// As many as the endings remove, and as leave descriptors to spare: each
// file that waits holds three (the file, the new file, the folder).
size_t InPlaceBatchSize() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kEndingFiles;
    const rlim_t spare = limit.rlim_cur > 16 ? (limit.rlim_cur - 16) / 3 : 1;
    return spare < 1 ? 1 : spare < static_cast<rlim_t>(kEndingFiles) ? static_cast<size_t>(spare) : kEndingFiles;
}

InPlaceStatus FinishInPlace(InPlaceFile* file, bool keepDate) {
    Replacement* r = static_cast<Replacement*>(file->state);
    if (KeepWhatItWas(static_cast<int>(file->input), static_cast<int>(file->output), r->was, keepDate))
        return kInPlaceOpened;
    AbandonInPlace(file);
    return kInPlaceNotReplaced;
}

void FlushInPlace(InPlaceFile* files, size_t count) {
    // One sync of the file system puts many new files on the disk for less
    // than a flush of each; a file alone is flushed by itself, which waits
    // for nothing that other programs wrote.
    const auto any = [](const Replacement&) { return true; };
    bool all = count > 1;
    for (size_t i = 0; i < count && all; ++i)
        if (EarlierLike(files, i, SameFileSystem, any) == nullptr) all = syncfs(static_cast<int>(files[i].output)) == 0;
    for (size_t i = 0; i < count; ++i) {
        Replacement* r = Of(files, i);
        r->flushed = all || fsync(static_cast<int>(files[i].output)) == 0;
        // Each folder once, before any rename in it, so that the sync after
        // the renames is known to work.
        const Replacement* synced =
            EarlierLike(files, i, SameFolder, [](const Replacement& other) { return other.flushed; });
        r->synced = r->flushed && (synced != nullptr ? synced->synced : SyncFolder(r->folder));
    }
}

InPlaceStatus TakePlaceInPlace(InPlaceFile* file, const char* backupSuffix) {
    Replacement* r = static_cast<Replacement*>(file->state);
    const int input = static_cast<int>(file->input), fd = static_cast<int>(file->output);
    InPlaceStatus status = r->flushed ? kInPlaceReplaced : kInPlaceNotReplaced;
    if (close(fd) != 0) status = kInPlaceNotReplaced;
    if (status == kInPlaceReplaced && !r->synced) status = kInPlaceFolderNotSynced;
    if (status == kInPlaceReplaced && !AsItWas(input, *r)) status = kInPlaceChanged;
    if (status == kInPlaceReplaced) {
        // The backup, then one rename, with the file still held; the new
        // file is the file's then, and nothing ends the program for it.
        HoldEndings();
        if (backupSuffix != nullptr && !KeepBackup(*r, backupSuffix)) status = kInPlaceNoBackup;
        if (status == kInPlaceReplaced && renameat(r->folder, r->next.c_str(), r->folder, r->base.c_str()) != 0)
            status = kInPlaceNotReplaced;
        if (status != kInPlaceReplaced) unlinkat(r->folder, r->next.c_str(), 0);
        ForgetOnEndingIn(r->folder, r->next.c_str());
        LetEndings();
        r->renamed = status == kInPlaceReplaced;
    } else {
        RemoveNext(*r);
    }
    close(input);
    return status;
}

void EndInPlace(InPlaceFile* files, size_t count) {
    // The files hold the new bytes now: a sync that fails (it worked a
    // moment before) changes nothing of that. Each folder once.
    const auto renamed = [](const Replacement& other) { return other.renamed; };
    for (size_t i = 0; i < count; ++i)
        if (Of(files, i)->renamed && EarlierLike(files, i, SameFolder, renamed) == nullptr) SyncFolder(Of(files, i)->folder);
    for (size_t i = 0; i < count; ++i) {
        Forget(Of(files, i));
        files[i].state = nullptr;
    }
}

bool IsWaitingInPlace(const char* name, const InPlaceFile* files, size_t count) {
    struct stat file, held;
    if (stat(name, &file) != 0) return false;
    for (size_t i = 0; i < count; ++i)
        if (fstat(static_cast<int>(files[i].input), &held) == 0 && SameFile(file, held)) return true;
    return false;
}

void AbandonInPlace(InPlaceFile* file) {
    Replacement* r = static_cast<Replacement*>(file->state);
    close(static_cast<int>(file->output));
    RemoveNext(*r);
    close(static_cast<int>(file->input));
    Forget(r);
    file->state = nullptr;
}
