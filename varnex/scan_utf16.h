// The conversions of line ends over UTF-16 text: a file whose first two
// bytes are a byte order mark, FF FE (UTF-16LE) or FE FF (UTF-16BE), is
// text of 16-bit units in that byte order, the mark one of them. An LF
// unit that no CR unit comes before becomes CR LF (kLfToCrLf), and each
// pair of units CR LF an LF (kCrLfToLf), in the file's own byte order;
// nothing else is changed, and an odd last byte is copied as it is.
//
// A window is scanned as for the search string of the conversion's units
// (LF: 2 bytes, CR LF: 4), so that the window loop's overlap follows
// them: the walk starts at a unit's first byte, and a window that another
// follows stops at a unit's start where fewer bytes than the string's
// remain, before a CR unit whose LF may begin the next window; `before`
// is the unit before the window's first, -1 at the file's start.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scan.h"

enum ByteOrder { kLittleEndian, kBigEndian };

// Whether the first bytes of a file are the mark of UTF-16, and its order:
// not where they are the mark of UTF-32LE, which begins with UTF-16LE's.
bool IsUtf16Mark(const unsigned char* bytes, size_t n, ByteOrder* order);

// Whether they are the mark of UTF-32, FF FE 00 00 (UTF-32LE) or
// 00 00 FE FF (UTF-32BE), and its order: text whose line ends are units
// of four bytes, which the conversions do not convert.
bool IsUtf32Mark(const unsigned char* bytes, size_t n, ByteOrder* order);

// The strings whose windows the conversions of units run in, by order.
const Substitution& UnitLineEndStrings(LineEnds conversion, ByteOrder order);

// The unit of the two bytes at `at`.
int UnitAt(ByteOrder order, const unsigned char* at);

// The number of output bytes, as CountLineEnds.
uint64_t CountUnitLineEnds(LineEnds conversion, ByteOrder order, size_t n, const unsigned char* window, int before,
                           size_t* stop);

// Writes the output into `out`, `room` bytes, which hold at least the
// count, and returns its length, with the same *stop as the count. Where
// the window holds nothing to convert, nothing is written and *unchanged
// is set: the output is then the window's first bytes.
uint64_t ConvertUnitLineEnds(LineEnds conversion, ByteOrder order, size_t n, const unsigned char* window,
                             unsigned char* out, size_t room, int before, size_t* stop, bool* unchanged);

// Adds the line ends of the next `n` bytes of UTF-16 text (whole units,
// but for the file's last byte) to *counts, as CountLineEndKinds does for
// bytes: LF units without a CR before, CR LF, CR units without an LF
// after; *pendingCr tells whether the units before ended with a CR.
void CountUnitLineEndKinds(ByteOrder order, size_t n, const unsigned char* bytes, bool* pendingCr,
                           LineEndCounts* counts);

// The same for UTF-32 text, in its units of four bytes.
void CountUtf32LineEndKinds(ByteOrder order, size_t n, const unsigned char* bytes, bool* pendingCr,
                            LineEndCounts* counts);
