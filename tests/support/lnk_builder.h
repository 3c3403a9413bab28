// Shell link files made part by part for the tests, written from the
// published format (MS-SHLLINK) and the shell item documentation: links
// of shapes that the program does not write, as Windows writes them
// (items in another code page, a mapped drive, Windows' extension blocks)
// or damaged on purpose (counts past what Windows reads, names that run
// past their block).
#pragma once

#include <cstdint>
#include <string>

namespace lnk {

std::string U16(unsigned value);
std::string U32(uint32_t value);
// UTF-8 as UTF-16LE units, without a terminator.
std::string Utf16Le(const std::string& utf8);

// Items of an ID list, each with its size.
std::string MyComputerItem();
std::string VolumeItem(const std::string& drive);  // "C:\\"
// A file entry: a folder or a file, its primary name as the bytes given
// (in a code page, or UTF-16 when `unicodeName`), and where `version` is
// not 0 the extension block 0xBEEF0004 of that version (3, 7, 8 or 9)
// with the long name in UTF-16. `blockCut` bytes are taken off the end
// of the block's size as it says it, so that the long name runs into
// the block's last two bytes.
std::string FileEntry(const std::string& primaryName, bool unicodeName, bool folder, unsigned version,
                      const std::string& longName, unsigned blockCut = 0);
// An item of no class the format names: its type and bytes.
std::string OtherItem(unsigned type, const std::string& data);

// A LinkInfo of a local path: its ANSI bytes, and with a Unicode copy
// where `unicodePath` is not empty (header 0x24).
std::string LocalLinkInfo(const std::string& ansiPath, const std::string& unicodePath = "");
// A LinkInfo of a network path: the share, a mapped drive ("Z:", or
// empty for none) and the rest of the path, in ANSI.
std::string NetworkLinkInfo(const std::string& netName, const std::string& device, const std::string& suffix);

// An EnvironmentVariableDataBlock of `path`.
std::string EnvironmentBlock(const std::string& path);
// An ExtraData block of any kind: its size, its signature, its bytes.
std::string Block(uint32_t signature, const std::string& data);

// A link, part by part; the flags of the parts present are added.
struct Link {
    uint32_t flags = 0x80;  // IsUnicode, and more (ForceNoLinkInfo, HasExpString, ...)
    uint32_t attributes = 0;
    uint64_t creationTime = 0, accessTime = 0, writeTime = 0;
    uint32_t fileSize = 0;
    int32_t iconIndex = 0;
    uint16_t hotKey = 0;
    std::string items;     // the ID list's items, without its size and terminator; none when empty
    std::string linkInfo;  // none when empty
    // StringData: for each present, its count and its characters (UTF-16
    // units as bytes, or the code page's bytes), which may disagree.
    struct String {
        bool present = false;
        unsigned count = 0;
        std::string data;
    } name, relativePath, workingDir, arguments, iconLocation;
    std::string extra;  // blocks, before the terminal block
    std::string after;  // bytes after the terminal block

    std::string Bytes() const;
};

// A string as the format holds it: its characters and their count.
Link::String Text(const std::string& utf8, bool unicode = true);

}  // namespace lnk
