// --replace: a link's strings changed, through the shell's link object,
// in the bytes of its file.
#pragma once

#include <cstddef>

#include "shell_api.h"

// The strings of a replacement, in UTF-16: `oldText` is never empty.
struct Replacement {
    const WCHAR* oldText;
    size_t oldUnits;
    const WCHAR* newText;
    size_t newUnits;
};

enum ChangeResult {
    kStringsChanged,   // the link's new bytes are written
    kNothingMatched,   // no string that is replaced holds OldString
    kNoShellLink,      // the link object cannot load the bytes
    kStringTooLong,    // a string would be longer than its line of a parameter file takes
    kObjectWouldLoseIt, // the link object would not keep the link whole
    kLinkNotSaved,     // the link object cannot save it, or not into `room` bytes
};

// Whether `units` UTF-16 units of `text` at `at` are `oldText`, as Windows
// compares paths: ordinal, each unit upper-cased (CompareStringOrdinal,
// ignoring case).
bool MatchesAt(const WCHAR* text, size_t units, size_t at, const Replacement& replacement);

// Has the link object (created and loaded here; COM initialized by the
// caller) load the `size` bytes of a link file from a stream, and changes
// every occurrence of OldString, left to right and none overlapping, in
// its target (its environment block's path where it has one), its icon
// file (the same), its working folder and its arguments into NewString,
// each through its setter, the other properties left to the object; then
// has the object save the link into a stream, whose bytes go to `out`
// (`room` bytes), and their count to *size. Not the description, which is
// text shown to users rather than a path. A string set holds at most what
// its line of a parameter file takes (a path 259 UTF-16 units, the
// arguments 1023), so that the link prints and is made again.
//
// The link is kept whole or not changed: a link whose parts name a target
// (its flags, at 0x14 of the header) of which the object gives neither a
// path nor an ID list, which the object would lose by saving it, is not
// changed (Wine 8.0's object loaded from a stream reads no target that a
// link holds only in its relative path or its network path); nor is one
// whose saved bytes, loaded again, give other properties than the object
// was set to.
ChangeResult ChangeLinkStrings(const unsigned char* bytes, size_t size, const Replacement& replacement,
                               unsigned char* out, size_t room, size_t* outSize);
