// The reader of shell link files (MS-SHLLINK) that the POSIX link object's
// Load uses: any file, written by any writer, taken as untrusted bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "shell_link_file.h"

// What a shell link file holds, as Windows reads it, its strings in UTF-8.
struct ShellLinkContents {
    // The target is the one Windows' link object takes first, after the
    // environment block (targetBlock): the ID list where it names a path
    // of a drive, each file entry by its long name; else the LinkInfo
    // (its Unicode path where it has one; none with ForceNoLinkInfo); else
    // the relative path. The description, the relative path and the
    // working folder are read as Windows reads them: at most 260
    // characters, the 260th taken for their end, and what follows from
    // there on. The other fields are the file's own.
    ShellLinkFields fields;
    uint32_t flags = 0;       // LinkFlags, as stored
    uint32_t attributes = 0;  // the target's FileAttributes, as stored
    std::string targetBlock;  // the EnvironmentVariableDataBlock's path, where Windows takes one
    std::string iconBlock;    // the IconEnvironmentDataBlock's
    ShellLinkLayout layout;   // where its parts lie, and its relative path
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
