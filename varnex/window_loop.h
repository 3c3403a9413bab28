// The window loop: carries a whole input through the occurrence scan in
// windows of a fixed size and prints three report lines per window.
#pragma once

#include <cstddef>
#include <cstdio>

#include "file_io.h"
#include "scan.h"
#include "scan_utf16.h"

const size_t kWindowSize = 1048576;

// The most windows in hand at once: while one is reported and written, the
// next ones are read and scanned. After a failed write no window past
// these is read.
const size_t kWindowsInFlight = 3;

enum WindowResult {
    kWindowsDone,
    kReadFailed,
    kWriteFailed,
    kNoMemory,
    kBinaryInput,  // a window of bytes held a NUL byte, where the conversion stops at one
    kUtf32Text,    // a conversion of line ends over UTF-32 text: nothing reported or written
};

// Each window after the first starts L - 1 bytes before the end of the one
// before it (L the search string's length), so an occurrence across the
// boundary lies whole in the later window; the scan resumes where it stopped,
// so every byte is written once. A window holds `windowSize` bytes, the last
// one the rest of the input. The input is read ahead, never measured, so
// pipes and devices give the same windows as a regular file of the same
// bytes. Stops at the first failed read or write. The reports and the
// output may be written on a second thread while the next windows are read
// and scanned; what reaches `report` and `output` is what one thread would
// write, in the same order, and a failure is that of the first window one
// thread would have failed at.
//
// A window must hold one whole occurrence: a `windowSize` shorter than the
// search string is taken as the string's length. A window too large for
// its buffers to be sized (near SIZE_MAX / 2) is refused with kNoMemory
// before anything is read, reported or written.
WindowResult ProcessWindows(FileHandle input, FileHandle output,
                            const char* oldString, const char* newString,
                            FILE* report, size_t windowSize = kWindowSize);

// What a run does to the windows: the walk of a search string of any
// bytes, or a conversion of line ends, in the windows of its strings. A
// conversion of line ends over an input that begins with the mark of
// UTF-16 converts its units instead (scan_utf16.h), in their windows; one
// over an input with the mark of UTF-32 ends with kUtf32Text.
struct Conversion {
    Substitution strings = {};
    bool lineEnds = false;
    LineEnds lineEndConversion = kLfToCrLf;
    bool stopAtNul = false;  // input of bytes with a NUL byte is binary: no window of it is handed on
};

// What a run found its input to be: bytes, or UTF-16 or UTF-32 text in an
// order.
enum InputText { kByteText, kUtf16LeText, kUtf16BeText, kUtf32LeText, kUtf32BeText };

// With no `report` (null) no report lines are printed. *changed, where it
// is given, tells whether any window's output differed from its bytes
// (an occurrence or a line end converted).
WindowResult ProcessWindows(FileHandle input, FileHandle output, const Conversion& conversion,
                            FILE* report, size_t windowSize = kWindowSize, bool* changed = nullptr);

// Counts the line ends of the whole input, reading it in windows, those of
// its units where it begins with the mark of UTF-16 or UTF-32; writes
// nothing. *nul tells whether input of bytes held a NUL byte. kReadFailed
// or kNoMemory when the reading cannot go on.
WindowResult CountLineEndsOfInput(FileHandle input, LineEndCounts* counts, InputText* text, bool* nul);
