// The shell link file format (MS-SHLLINK), as the Windows shell writes it
// for the fields link sets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ShellLinkFields {
    std::string target;  // UTF-8, like every string here
    std::string description;
    std::string workingDirectory;
    std::string arguments;
    std::string iconLocation;
    int iconIndex = 0;
    int showCommand = 1;  // SW_SHOWNORMAL
    uint16_t hotKey = 0;
    bool runAsUser = false;
};

enum TargetKind {
    kNoTarget,
    kDrivePath,  // C:\Tools\app.exe: an IDList and a LinkInfo with a local path
    kUncPath,    // \\server\share\...: a LinkInfo with the network path
    kDevicePath, // \\?\... or \\.\...: a LinkInfo with the path, on no root directory
    kOtherPath,  // anything else, relative or not: a RELATIVE_PATH string
};

TargetKind ClassifyTarget(const std::string& target);

// The bytes of a .lnk file: the header, with the icon index, the show
// command, the hot key and the flag of "run as administrator"; for a drive
// path an IDList (My Computer, the volume, one item per component) and a
// LinkInfo; for a UNC or a device path a LinkInfo; for any other target a
// RELATIVE_PATH; the description, working folder, arguments and icon
// location as Unicode strings, each left out when empty; for a target or
// an icon location that names an environment variable (%NAME%), its
// EnvironmentVariableDataBlock or IconEnvironmentDataBlock, and such a
// target as a RELATIVE_PATH; and the terminal block.
std::vector<unsigned char> EncodeShellLink(const ShellLinkFields& fields);

// Where the parts of a link file lie in its bytes, as a reader walked
// them: the ID list (with its size), the LinkInfo, each StringData (its
// count and its characters, as far as they were read: description,
// relative path, working folder, arguments, icon location), each ExtraData
// block with its signature, and what follows the last block (the terminal
// block, and any bytes after it). A part of size 0 is not there.
struct ShellLinkSpan {
    size_t at = 0;
    size_t size = 0;
};
struct ShellLinkBlock {
    uint32_t signature;
    ShellLinkSpan span;
};
enum LinkString { kLinkName, kLinkRelativePath, kLinkWorkingDir, kLinkArguments, kLinkIconLocation, kLinkStrings };
struct ShellLinkLayout {
    ShellLinkSpan idList, linkInfo;
    ShellLinkSpan strings[kLinkStrings];
    std::vector<ShellLinkBlock> blocks;
    ShellLinkSpan tail;
    std::string relativePath;  // as read, in UTF-8
};

// The properties of a link loaded from a file that were set since.
enum ShellLinkChange : unsigned {
    kTargetSet = 1,
    kDescriptionSet = 2,
    kWorkingDirectorySet = 4,
    kArgumentsSet = 8,
    kIconLocationSet = 16,
};

// The bytes of a link loaded from `loaded` (`layout` says where its parts
// lie), saved again with `fields`, of which `changes` were set since: every
// part that describes nothing set is written as it was, byte for byte, and
// the header keeps its flags, attributes, times and size but for what the
// parts written anew say, the icon index, the show command, the hot key
// and "run as administrator", which are the fields'. A target set gets its
// ID list, LinkInfo, relative path and environment block anew, as
// EncodeShellLink makes them, and loses the blocks that describe the old
// one (tracker, special folder, known folder, VistaAndAboveIDList) and the
// flags that say how to read its parts; an icon location set, its string
// and IconEnvironmentDataBlock. A string set is written in UTF-16 where the
// link's strings are, or where it is not the code page's, which then makes
// all of them UTF-16.
std::vector<unsigned char> EncodeChangedShellLink(const unsigned char* loaded, const ShellLinkLayout& layout,
                                                  const ShellLinkFields& fields, unsigned changes);
