// varnex's files: those held for exclusive use and replaced in place
// (held_files.h), and what the run does besides with them. One
// implementation per platform: file_io_posix.cpp and file_io_windows.cpp.
#pragma once

#include "held_files.h"

// The null device, opened for writing: where a run puts bytes it keeps
// nowhere.
bool OpenNullOutput(FileHandle* file);

// Gives `output` the modification time of `input`, once every byte is
// written, where the output is a file on a disk (a device or a pipe has
// no time to keep); false when that failed.
bool KeepModificationTime(FileHandle input, FileHandle output);

// Bytes to be written one after another: a run of a window or a
// replacement.
struct Piece {
    const unsigned char* bytes;
    size_t size;
};

// Writes the pieces in their order, all their bytes, as one WriteAll of
// them end to end would; false when any of them could not be written.
bool WriteAllPieces(FileHandle file, const Piece* pieces, size_t count);
