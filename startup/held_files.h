// Files held for exclusive use, and files replaced where they lie, as
// both programs read and replace them. One implementation per platform:
// held_files_posix.cpp and held_files_windows.cpp. Names are as
// FileArgument gives them (startup.h): bytes on POSIX, UTF-8 on Windows.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// A descriptor on POSIX, a HANDLE on Windows.
typedef intptr_t FileHandle;

// Opens an existing file for reading, so that no other run can open it
// while this one holds it (a device or a pipe is not held for one opener).
// A directory is refused, and so is what standard output writes to
// (unless that is a character device, such as the null device).
bool OpenExclusiveInput(const char* name, FileHandle* file);

// Opens a file for writing, creating it with read and write permission if
// it is missing and emptying it if it exists, so that no other run can open
// it while this one holds it. Fails, leaving the file untouched, when it is
// `input` under another name or what standard output writes to (unless
// that is a character device).
bool OpenExclusiveOutput(const char* name, FileHandle input, FileHandle* file);

// Standard input as the input, held as an input opened by name is, and
// refused as one would be (a directory, what standard output writes to).
// Closing it leaves standard input open.
bool OpenStandardInput(FileHandle* file);

// Standard output as the output, as the caller made it (the shell's >
// emptied it, >> appends to it): never emptied here, and refused when it
// is `input`. Closing it leaves standard output open.
bool OpenStandardOutput(FileHandle input, FileHandle* file);

// A file changed where it lies (--in-place): read from `input`, held as
// an input is, its new bytes written to `output`, a new file in its
// folder whose name is the file's and ".varnex-" and six more characters,
// which takes the file's place only once all of them are on the disk. A
// signal or a console event that ends the program removes the new file
// (startup/ending.h); the file itself is never written.
struct InPlaceFile {
    FileHandle input;
    FileHandle output;
    void* state;  // the platform's, until ReplaceInPlace or AbandonInPlace
};

enum InPlaceStatus {
    kInPlaceOpened,
    kInPlaceNoInput,       // as an input, it cannot be opened
    kInPlaceSymbolicLink,  // it is a symbolic link (or another reparse point)
    kInPlaceLinkedTwice,   // it has more than one name, which replacing it would split
    kInPlaceNotWritable,   // the user may not write it
    kInPlaceHidden,        // Windows: it is hidden or a system file
    kInPlaceNoNewFile,     // no new file can be made in its folder
    kInPlaceNotAFile,      // it is a device, a FIFO or a socket
    // POSIX: what would make the rename or what follows it fail, found
    // before any byte is written (the folder's sync: just before the rename).
    kInPlaceFolderNotSynced,    // its folder cannot be opened for reading and synced
    kInPlaceSticky,             // another user's, in a sticky folder that is not the user's either
    kInPlaceFixed,              // it or its folder is append-only or immutable
    kInPlaceMountPoint,         // a file is mounted on it
    kInPlaceOwnerNotKept,       // the new file cannot have its owner and group (and set-id bits)
    kInPlaceAttributesNotKept,  // nor its access control list and extended attributes
    // What ReplaceInPlace ends with.
    kInPlaceChanged,      // another program changed it or its name during the run: not replaced
    kInPlaceReplaced,     // it holds the new bytes
    kInPlaceNotReplaced,  // a failure before the replacing: it is as it was
    kInPlaceNoBackup,     // its backup could not be made: it is as it was
};

// Opens the file, refusing what cannot be replaced whole with what it
// keeps (see ReplaceInPlace): nothing is written before all of it is known.
InPlaceStatus OpenInPlace(const char* name, InPlaceFile* file);

// ReplaceInPlace (below, made of the steps that follow) gives the new
// file what the file has (its permissions; on POSIX its
// owner, group, access control list and extended attributes, as
// OpenInPlace found they can be had; on Windows its attributes and
// security, as ReplaceFileW kept them; with `keepDate` its modification
// time), flushes it to the disk and puts it in the file's place by one
// rename. On POSIX the folder is first synced (kInPlaceFolderNotSynced
// where it cannot be), and the file checked to be the one that was read,
// as it was (its name, size, times and links): kInPlaceChanged otherwise.
// kInPlaceReplaced once the rename is done, whatever follows it; on any
// other result the file is as it was, and the new file gone.
// Both handles are closed either way.
//
// ReplaceInPlace in its steps, so that a run over many files flushes
// their new files together, which costs less than a flush of each:
// - FinishInPlace gives the new file what the file has (as ReplaceInPlace
//   says), once its bytes are written; kInPlaceOpened, or on a failure
//   kInPlaceNotReplaced and the file abandoned.
// - FlushInPlace puts the new files of `count` finished files on the disk
//   (on POSIX with one sync of each file system, where they are more than
//   one) and syncs their folders.
// - TakePlaceInPlace checks the file (on POSIX that it is as it was read,
//   and that its folder was synced) and renames the new file over it,
//   having first made, with `backupSuffix`, a second name of the file's
//   old bytes, its name and the suffix, which takes the place of an older
//   file of that name in one step: at every moment one of the two holds
//   them. kInPlaceReplaced once the rename is done; kInPlaceNoBackup where
//   the backup cannot be made (a file system without second names); on
//   any other result the file is as it was, and the new file gone.
// - EndInPlace syncs the folders of the renamed files once each, which
//   changes no result, and forgets the files.
// InPlaceBatchSize says how many files may wait between the first step
// and the last at once: on POSIX as many as the endings remove; on
// Windows, which flushes each file by itself, one.
InPlaceStatus FinishInPlace(InPlaceFile* file, bool keepDate);
void FlushInPlace(InPlaceFile* files, size_t count);
InPlaceStatus TakePlaceInPlace(InPlaceFile* file, const char* backupSuffix);
void EndInPlace(InPlaceFile* files, size_t count);
size_t InPlaceBatchSize();

// Whether the file named is one of the `count` files that wait to be
// replaced (a name given twice, or another name of it): it is then
// replaced before it is opened again, as a run of its own would find it.
bool IsWaitingInPlace(const char* name, const InPlaceFile* files, size_t count);

inline InPlaceStatus ReplaceInPlace(InPlaceFile* file, bool keepDate) {
    InPlaceStatus status = FinishInPlace(file, keepDate);
    if (status != kInPlaceOpened) return status;
    FlushInPlace(file, 1);
    status = TakePlaceInPlace(file, nullptr);
    EndInPlace(file, 1);
    return status;
}

// Closes both and removes the new file: the file stays as it was.
void AbandonInPlace(InPlaceFile* file);

// Files changed in place one after another, each as a run of its own
// would change it, the others still when one fails: `make(name, &file,
// &waits)` opens the file named and writes its new file, and returns its
// code, printed (0 with *waits true where the new file waits to take the
// file's place); the new files of up to InPlaceBatchSize() files wait to
// be flushed together, then each takes its file's place (with the backup
// of `backupSuffix` where it is not null), and `taken(name, status)`
// prints what became of it and returns its code. Returns the highest code.
template <typename Make, typename Taken>
int ChangeEachInPlace(const std::vector<const char*>& names, const char* backupSuffix, Make make, Taken taken) {
    const size_t batch = InPlaceBatchSize();
    std::vector<InPlaceFile> files(batch);
    std::vector<const char*> waiting(batch);
    size_t count = 0;
    int code = 0;
    const auto replaceWaiting = [&]() {
        FlushInPlace(files.data(), count);
        for (size_t j = 0; j < count; ++j)
            code = std::max(code, taken(waiting[j], TakePlaceInPlace(&files[j], backupSuffix)));
        EndInPlace(files.data(), count);
        count = 0;
    };
    for (size_t i = 0; i < names.size(); ++i) {
        if (count > 0 && IsWaitingInPlace(names[i], files.data(), count)) replaceWaiting();
        bool waits = false;
        code = std::max(code, make(names[i], &files[count], &waits));
        if (waits) waiting[count++] = names[i];
        if (count == batch || (i + 1 == names.size() && count > 0)) replaceWaiting();
    }
    return code;
}

// Whether the file named is what standard output writes to (a file or a
// pipe, not a character device): a message about it then goes to
// standard error, never into it.
bool IsStandardOutputFile(const char* name);

// Reads up to `size` bytes. Returns the number read, 0 at the end of the
// file, or -1 when the read failed.
int64_t ReadSome(FileHandle file, unsigned char* buffer, size_t size);

// Writes all `size` bytes; false when any of them could not be written.
bool WriteAll(FileHandle file, const unsigned char* bytes, size_t size);

// False when the close reported an error, such as a deferred failed write.
bool CloseFile(FileHandle file);
