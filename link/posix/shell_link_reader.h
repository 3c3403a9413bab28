// The reader of shell link files (MS-SHLLINK) that the POSIX link object's
// Load uses: any file, written by any writer, taken as untrusted bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "shell_link_file.h"

// What a shell link file holds, its strings in UTF-8.
struct ShellLinkContents {
    // The target is the one a reader resolves first: the LinkInfo (its
    // Unicode path where it has one), else the ID list, else the relative
    // path. The other fields are the file's own.
    ShellLinkFields fields;
    uint32_t flags = 0;       // LinkFlags, as stored
    std::string targetBlock;  // the EnvironmentVariableDataBlock's path, where there is one
    std::string iconBlock;    // the IconEnvironmentDataBlock's
};

// The most bytes a link file may have: more are not taken for one.
const size_t kShellLinkReadLimit = 1 << 20;
// The most UTF-16 units of a string of a link: a string's count is 16-bit,
// and a longer path of its other parts is not taken either.
const size_t kLongestLinkString = 65535;

// Reads the `size` bytes of a shell link file into *contents; false when
// they are no shell link, or a size or an offset in them does not fit, or
// a string is longer than kLongestLinkString.
// No byte outside them is read, whatever they hold.
bool DecodeShellLink(const unsigned char* bytes, size_t size, ShellLinkContents* contents);
