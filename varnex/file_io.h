// The files of a run, held for exclusive use. One implementation per
// platform: file_io_posix.cpp and file_io_windows.cpp. Names are as
// FileArgument gives them (startup.h): bytes on POSIX, UTF-8 on Windows.
#pragma once

#include <cstddef>
#include <cstdint>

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
};

// Opens the file, refusing what cannot be replaced whole with what it
// keeps (see ReplaceInPlace): nothing is written before all of it is known.
InPlaceStatus OpenInPlace(const char* name, InPlaceFile* file);

// Gives the new file what the file has (its permissions; on POSIX its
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
InPlaceStatus ReplaceInPlace(InPlaceFile* file, bool keepDate);

// Closes both and removes the new file: the file stays as it was.
void AbandonInPlace(InPlaceFile* file);

// Whether the file named is what standard output writes to (a file or a
// pipe, not a character device): a message about it then goes to
// standard error, never into it.
bool IsStandardOutputFile(const char* name);

// The null device, opened for writing: where a run puts bytes it keeps
// nowhere.
bool OpenNullOutput(FileHandle* file);

// Reads up to `size` bytes. Returns the number read, 0 at the end of the
// file, or -1 when the read failed.
int64_t ReadSome(FileHandle file, unsigned char* buffer, size_t size);

// Writes all `size` bytes; false when any of them could not be written.
bool WriteAll(FileHandle file, const unsigned char* bytes, size_t size);

// Gives `output` the modification time of `input`, once every byte is
// written, where the output is a file on a disk (a device or a pipe has
// no time to keep); false when that failed.
bool KeepModificationTime(FileHandle input, FileHandle output);

// False when the close reported an error, such as a deferred failed write.
bool CloseFile(FileHandle file);

// Bytes to be written one after another: a run of a window or a
// replacement.
struct Piece {
    const unsigned char* bytes;
    size_t size;
};

// Writes the pieces in their order, all their bytes, as one WriteAll of
// them end to end would; false when any of them could not be written.
bool WriteAllPieces(FileHandle file, const Piece* pieces, size_t count);
