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
