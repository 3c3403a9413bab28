// A file layer for the window loop that keeps its files in memory and
// fails, cuts short or slows down its reads and writes where a test or a
// fuzzer says, so that every path of the loop can be run. It stands in for
// the platform's file layer: a test links it instead of that one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "file_io.h"

struct ScriptedFile {
    std::string bytes;                // what is read, or what was written
    size_t position = 0;              // the next byte to read
    uint64_t failAt = UINT64_MAX;     // the call that reaches this byte fails
    size_t chunk = SIZE_MAX;          // the most bytes one call moves
    unsigned delayMicroseconds = 0;   // how long each call takes at least
    size_t pieceWrites = 0;           // the writes given their bytes as pieces
};

inline FileHandle Handle(ScriptedFile* file) { return reinterpret_cast<FileHandle>(file); }
