// A strict reader of shell link (.lnk) files, written from the published
// format for the tests: it walks every structure, checks that each size
// and offset stays inside its parent and that the parts add up to the
// file's size, and returns the fields a shell would show.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct LnkItem {
    uint8_t type;
    std::string name;  // UTF-8; empty for the root and volume items
    // A file entry's extension block 0xBEEF0004, where it has one: its
    // version (0 for none) and the long name it holds, in UTF-8.
    uint16_t extensionVersion = 0;
    std::string longName;
};

struct LnkFile {
    std::string error;  // empty when the file is well formed
    uint32_t flags = 0;
    uint32_t attributes = 0;
    uint64_t creationTime = 0, accessTime = 0, writeTime = 0;  // FILETIMEs of the target
    uint32_t fileSize = 0;
    int32_t iconIndex = 0;
    uint32_t showCommand = 0;
    uint16_t hotKey = 0;
    std::vector<LnkItem> items;  // of the LinkTargetIDList
    std::string volume;          // its volume item's drive, "C:\\"
    bool hasLinkInfo = false;
    uint32_t linkInfoHeaderSize = 0;
    uint32_t linkInfoFlags = 0;
    uint32_t driveType = 0;
    std::string localBasePath;         // as stored: code-page bytes
    std::string localBasePathUnicode;  // UTF-8
    uint32_t networkFlags = 0;         // of the CommonNetworkRelativeLink
    uint32_t networkProviderType = 0;
    std::string netName;               // as stored: code-page bytes
    std::string netNameUnicode;        // UTF-8
    std::string commonPathSuffix;      // as stored: code-page bytes
    std::string commonPathSuffixUnicode;
    // StringData, UTF-8
    std::string description, relativePath, workingDirectory, arguments, iconLocation;
    // The EnvironmentVariableDataBlock's and IconEnvironmentDataBlock's
    // paths: as stored in code-page bytes, and from UTF-16 in UTF-8.
    std::string variableTargetAnsi, variableTarget, variableIconAnsi, variableIcon;
    // Every ExtraData block, in its order: its signature and all its bytes.
    struct Block {
        uint32_t signature;
        std::string bytes;
    };
    std::vector<Block> blocks;
};

// Reads the file as Windows does: the description, the relative path and
// the working folder at most 260 characters each (the 260th taken for
// their end), and on from there; a count of more, which Windows reads
// otherwise than the format says, is an error too.
LnkFile ReadLnk(const std::string& bytes);

// What the shell takes as the target, in Windows' order: the ID list
// where it is My Computer, a volume and file entries (the long name of
// each where it has one); else the LinkInfo, unless ForceNoLinkInfo: the
// local path with its suffix, or the network name joined with its suffix
// (the Unicode strings where there are); else the relative path. Names
// in the code page are its bytes.
std::string LnkTarget(const LnkFile& link);
