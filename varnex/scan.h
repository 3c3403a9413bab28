// The occurrence scan: one forward walk over a window that replaces each
// occurrence of a search string by a replacement.
//
// The walk starts at the window's first byte. Where at least L bytes remain
// (L the search string's length) it compares them with the search string;
// a full match is replaced and skipped, and at the first mismatch the bytes
// compared, the mismatching one included, pass unchanged. The walk never
// backs up, so it is not a general substring search: 'aab' is not found in
// 'aaab'. Bytes too close to the end to start an attempt pass unchanged.
//
// Both passes run the same walk: CountResultLength returns exactly the number
// of bytes ReplaceOccurrences writes for the same arguments. Where a bound
// of the output's size is small enough to allocate, ReplaceWithinBound runs
// the walk once, writing into a buffer of the bound.
//
// A window that another window follows is scanned with `stop` set: the walk
// then ends where fewer than L bytes remain, without passing those bytes on,
// and stores that position in *stop. The next window holds those bytes again
// and the walk resumes there, so the windows together give what one walk
// over the whole input gives.
#pragma once

#include <cstddef>
#include <cstdint>

// Where the counting pass found the occurrences of a window, so that the
// substitution pass over the same window copies between them instead of
// searching again. The caller owns the offsets. A window with more
// occurrences than they hold is searched again, and so is one where the
// copies of a one-byte search string lie closer together than copying
// between them pays for (56 bytes apart on average).
struct OccurrenceRecord {
    uint32_t* offsets;  // where each occurrence starts in the window
    size_t capacity;    // how many offsets there is room for
    size_t count;       // set by the counting pass: how many it recorded
    bool complete;      // set by the counting pass: they are all there are
    size_t end;         // set by the counting pass: where its walk ended
};

// A search string and its replacement, bytes of explicit lengths (with
// escapes, a string may hold NUL bytes); the search string is at least one
// byte long. The functions that take C strings take their lengths.
struct Substitution {
    const unsigned char* search;
    size_t searchLength;
    const unsigned char* replacement;
    size_t replacementLength;
};

// The substitution of two C strings: their bytes, to their NULs.
Substitution SubstitutionOf(const char* oldString, const char* newString);

uint64_t CountResultLength(size_t n, const unsigned char* window, const Substitution& strings,
                           size_t* stop = nullptr, OccurrenceRecord* record = nullptr);
uint64_t CountResultLength(size_t n, const unsigned char* window,
                           const char* oldString, const char* newString,
                           size_t* stop = nullptr, OccurrenceRecord* record = nullptr);

// `out` must hold CountResultLength(n, window, oldString, newString, stop)
// bytes. Returns the number of bytes written. With the record that the
// counting pass filled for the same arguments, the result is the same.
uint64_t ReplaceOccurrences(size_t n, const unsigned char* window, unsigned char* out,
                            const Substitution& strings, size_t* stop = nullptr,
                            const OccurrenceRecord* record = nullptr);
uint64_t ReplaceOccurrences(size_t n, const unsigned char* window,
                            unsigned char* out, const char* oldString,
                            const char* newString, size_t* stop = nullptr,
                            const OccurrenceRecord* record = nullptr);

// The occurrences of a window where they are few: records where the walk
// finds each, as the counting pass does and with the same *stop, and
// returns true with the record complete; at the first occurrence past the
// record's capacity it stops and returns false, the record not complete.
// The output is then the runs between the recorded occurrences, with the
// replacement for each, up to record->end.
bool RecordFewOccurrences(size_t n, const unsigned char* window, const Substitution& strings, size_t* stop,
                          OccurrenceRecord* record);

// The most bytes the walk can write for a window of n bytes: n where the
// replacement is no longer than the search string, otherwise n and the
// growth of as many occurrences as fit in it.
uint64_t OutputBound(size_t n, size_t length, size_t replacementLength);

// The walk of ReplaceOccurrences without a counting pass before it: `out`
// must hold OutputBound(n, L, M) bytes, and what lies past the output up
// to there may be written over. Returns the number of bytes of output, as
// ReplaceOccurrences does, with the same *stop. Where the window holds no
// occurrence, nothing is written and *unchanged is set: the output is then
// the window's first bytes as they are.
uint64_t ReplaceWithinBound(size_t n, const unsigned char* window, unsigned char* out,
                            const Substitution& strings, size_t* stop, bool* unchanged);
uint64_t ReplaceWithinBound(size_t n, const unsigned char* window, unsigned char* out,
                            const char* oldString, const char* newString, size_t* stop,
                            bool* unchanged);

// The conversions of line ends, which are not walks of a search string:
// kLfToCrLf gives each LF that no CR comes before a CR (an LF after a CR
// is copied as it is); kCrLfToLf makes each CR LF an LF (a lone CR stays).
// A window is scanned as for the search string of each, LF (kLfToCrLf's
// windows do not overlap) and CR LF (a window that another follows stops
// before its last byte, unless a pair ends there), and `before` is the
// byte before the window's first (-1 at the start of the input), which
// kLfToCrLf looks at.
enum LineEnds { kLfToCrLf, kCrLfToLf };

// The strings whose windows the conversions run in.
extern const Substitution kLfToCrLfStrings;
extern const Substitution kCrLfToLfStrings;

// The number of output bytes, as CountResultLength.
uint64_t CountLineEnds(LineEnds conversion, size_t n, const unsigned char* window, int before, size_t* stop);

// Writes the output into `out`, `room` bytes, which hold at least the
// count (no byte past them is written), and returns its length, with the
// same *stop as the count. Where the window holds nothing to convert,
// nothing is written and *unchanged is set: the output is then the
// window's first bytes.
uint64_t ConvertLineEnds(LineEnds conversion, size_t n, const unsigned char* window, unsigned char* out,
                         size_t room, int before, size_t* stop, bool* unchanged);

// The line ends of a file: LF without a CR before it, CR LF, CR without an
// LF after it.
struct LineEndCounts {
    uint64_t lf = 0;
    uint64_t crlf = 0;
    uint64_t cr = 0;
};

// Adds the line ends of the next `n` bytes of a file to *counts; *pendingCr
// tells whether the bytes before them ended with a CR, and is set for the
// bytes after them. At the end of the file, a pending CR is a lone CR.
void CountLineEndKinds(size_t n, const unsigned char* bytes, bool* pendingCr, LineEndCounts* counts);
