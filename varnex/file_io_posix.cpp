// varnex's own files on POSIX, over the held files of held_files_posix.cpp:
// the null device, a modification time kept, and the gathering writes of
// the window loop.
#include "file_io.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

bool KeepModificationTime(FileHandle input, FileHandle output) {
    struct stat in, out;
    if (fstat(static_cast<int>(output), &out) != 0) return false;
    if (!S_ISREG(out.st_mode)) return true;
    if (fstat(static_cast<int>(input), &in) != 0) return false;
    const struct timespec times[2] = {{0, UTIME_OMIT}, in.st_mtim};
    return futimens(static_cast<int>(output), times) == 0;
}

bool OpenNullOutput(FileHandle* file) {
    const int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    *file = fd;
    return true;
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
