#include "shell_link_file.h"

#include <algorithm>
#include <cstdint>

#include "codepage.h"
#include "shell_link_format.h"

namespace {

using namespace shell_link;

typedef std::vector<unsigned char> Bytes;

void U8(Bytes* out, unsigned v) { out->push_back(static_cast<unsigned char>(v)); }
void U16(Bytes* out, unsigned v) {
    U8(out, v & 0xFF);
    U8(out, (v >> 8) & 0xFF);
}
void U32(Bytes* out, uint32_t v) {
    U16(out, v & 0xFFFF);
    U16(out, v >> 16);
}
void Raw(Bytes* out, const void* bytes, size_t size) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    out->insert(out->end(), p, p + size);
}
void PatchU16(Bytes* out, size_t at, size_t v) {
    (*out)[at] = static_cast<unsigned char>(v & 0xFF);
    (*out)[at + 1] = static_cast<unsigned char>((v >> 8) & 0xFF);
}
void PatchU32(Bytes* out, size_t at, size_t v) {
    PatchU16(out, at, v & 0xFFFF);
    PatchU16(out, at + 2, (v >> 16) & 0xFFFF);
}
void AnsiZ(Bytes* out, const std::string& utf8) {
    const std::string ansi = Utf8ToWindows1252(utf8.c_str());
    Raw(out, ansi.data(), ansi.size());
    U8(out, 0);
}
void Units(Bytes* out, const std::u16string& text) {
    for (char16_t unit : text) U16(out, unit);
}
void WideZ(Bytes* out, const std::string& utf8) {
    Units(out, Utf8ToUtf16(utf8.data(), utf8.size()));
    U16(out, 0);
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// \\?\ or \\.\ and what follows: a path that Windows passes on as it is
// (\\?\C:\..., \\?\UNC\server\share\...), or a device (\\.\pipe\name).
bool IsDevicePath(const std::string& t) {
    return t.size() >= 4 && IsSeparator(t[0]) && IsSeparator(t[1]) && (t[2] == '?' || t[2] == '.') &&
           IsSeparator(t[3]);
}

// \\server\share, alone or followed by a path.
bool IsUncPath(const std::string& t) {
    if (t.size() < 5 || !IsSeparator(t[0]) || !IsSeparator(t[1])) return false;
    size_t server = 2;
    while (server < t.size() && !IsSeparator(t[server])) ++server;
    return server > 2 && server + 1 < t.size() && !IsSeparator(t[server + 1]);
}

// Windows paths use the backslash; the shell takes '/' for it too.
std::string Backslashes(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

// A file entry: its type, size, date and attributes (unknown here, so 0
// but the folder's attribute), its name, and the extension block with the
// long name in UTF-16. A name of ASCII is the primary name as it is;
// another goes in UTF-16 there too, with the type's flag for it.
void AppendFileEntry(Bytes* out, const std::string& name, bool folder) {
    const bool ascii = IsAscii(name.c_str());
    const size_t itemAt = out->size();
    U16(out, 0);
    U8(out, kFileEntryItem | (folder ? kFileEntryFolder : kFileEntryFile) | (ascii ? 0 : kFileEntryUnicode));
    U8(out, 0);
    U32(out, 0);  // file size
    U32(out, 0);  // FAT date and time
    U16(out, folder ? kAttributeDirectory : 0);
    if (ascii) {
        Raw(out, name.data(), name.size());
        U8(out, 0);
        if ((out->size() - itemAt) % 2 != 0) U8(out, 0);
    } else {
        WideZ(out, name);
    }
    const size_t blockAt = out->size();
    U16(out, 0);
    U16(out, kFileEntryExtensionVersion);
    U32(out, kFileEntryExtension);
    U32(out, 0);  // creation and access FAT dates and times
    U32(out, 0);
    U16(out, kLongNameOffset);
    U16(out, 0);  // no localized name
    WideZ(out, name);
    U16(out, blockAt - itemAt);
    PatchU16(out, blockAt, out->size() - blockAt);
    PatchU16(out, itemAt, out->size() - itemAt);
}

// `folder`: the last component is a folder's.
void AppendIdList(Bytes* out, const std::string& path, bool folder) {
    const size_t listAt = out->size();
    U16(out, 0);
    U16(out, 20);  // My Computer
    U8(out, kRootFolderItem);
    U8(out, kMyComputerSortIndex);
    Raw(out, kMyComputer, sizeof kMyComputer);

    char volume[20] = {};
    volume[0] = path[0];  // a capital, normalised
    volume[1] = ':';
    volume[2] = '\\';
    U16(out, 25);
    U8(out, kVolumeItem);
    Raw(out, volume, sizeof volume);
    U16(out, 0);

    for (size_t begin = 3; begin < path.size();) {
        size_t end = begin;
        while (end < path.size() && path[end] != '\\') ++end;
        // Every component but the last is a folder; so is the last when
        // the path ends with a separator, or names a folder.
        AppendFileEntry(out, path.substr(begin, end - begin), end < path.size() || folder);
        begin = end + 1;
    }
    U16(out, 0);
    PatchU16(out, listAt, out->size() - listAt - 2);
}

// Where a UNC path's share ends: the separator after \\server\share, or
// the path's end.
size_t ShareEnd(const std::string& path) {
    size_t at = 2;
    for (int part = 0; part < 2; ++part) {
        while (at < path.size() && path[at] != '\\') ++at;
        if (part == 0) ++at;
    }
    return at;
}

// A drive path or a UNC path as Windows normalises one: from the root on
// (C:\, the drive's letter a capital as the volume's item has it, or the
// share \\server\share), every run of separators one, no component ".",
// and each ".." with the component before it, never the root; a
// separator at the end stays.
std::string Normalised(const std::string& path, TargetKind kind) {
    const size_t rootEnd = kind == kDrivePath ? 3 : ShareEnd(path);
    std::vector<std::string> components;
    for (size_t begin = rootEnd; begin < path.size();) {
        size_t end = path.find('\\', begin);
        if (end == std::string::npos) end = path.size();
        const std::string name = path.substr(begin, end - begin);
        if (name == "..") {
            if (!components.empty()) components.pop_back();
        } else if (!name.empty() && name != ".") {
            components.push_back(name);
        }
        begin = end + 1;
    }
    std::string normalised = path.substr(0, rootEnd);
    if (kind == kDrivePath && normalised[0] >= 'a' && normalised[0] <= 'z') normalised[0] = static_cast<char>(normalised[0] - 32);
    for (const std::string& name : components) {
        if (normalised.back() != '\\') normalised += '\\';
        normalised += name;
    }
    if (path.size() > rootEnd && path.back() == '\\' && normalised.back() != '\\') normalised += '\\';
    return normalised;
}

// A local path goes whole into LocalBasePath, on a volume of a fixed
// drive, with an empty suffix; a device path (\\?\..., \\.\...) is a local
// path on a volume of no root directory, as the shell finds it. A UNC
// path is a CommonNetworkRelativeLink alone, as Windows writes one: the
// share (\\server\share) as its NetName, of the LanMan provider, and the
// rest of the path as the CommonPathSuffix. Where a path is not ASCII, its
// strings are there in Unicode too.
void AppendLinkInfo(Bytes* out, const std::string& path, TargetKind kind) {
    const bool network = kind == kUncPath;
    const bool unicode = !IsAscii(path.c_str());
    const size_t shareEnd = network ? ShareEnd(path) : 0;
    const std::string share = path.substr(0, shareEnd);
    const std::string suffix = network && shareEnd < path.size() ? path.substr(shareEnd + 1) : std::string();
    const uint32_t headerSize = unicode ? kLinkInfoHeaderUnicode : kLinkInfoHeader;
    const size_t at = out->size();
    for (uint32_t i = 0; i < headerSize; i += 4) U32(out, 0);

    size_t volumeAt = 0, baseAt = 0, networkAt = 0;
    if (!network) {
        volumeAt = out->size() - at;
        U32(out, 0x11);
        U32(out, kind == kDevicePath ? kDriveNoRootDir : kDriveFixed);
        U32(out, 0);     // serial number
        U32(out, 0x10);  // label offset: an empty label follows
        U8(out, 0);
        baseAt = out->size() - at;
        AnsiZ(out, path);
    } else {
        networkAt = out->size() - at;
        const size_t linkAt = out->size();
        const uint32_t nameOffset = unicode ? 0x1C : 0x14;
        U32(out, 0);
        U32(out, kValidNetType);
        U32(out, nameOffset);
        U32(out, 0);  // no device name
        U32(out, kNetLanman);
        if (unicode) {
            U32(out, 0);  // net name in Unicode, patched below
            U32(out, 0);  // no device name
        }
        AnsiZ(out, share);
        if (unicode) {
            PatchU32(out, linkAt + 0x14, out->size() - linkAt);
            WideZ(out, share);
        }
        PatchU32(out, linkAt, out->size() - linkAt);
    }

    const size_t suffixAt = out->size() - at;
    AnsiZ(out, suffix);
    size_t baseUnicodeAt = 0, suffixUnicodeAt = 0;
    if (unicode) {
        if (!network) {
            baseUnicodeAt = out->size() - at;
            WideZ(out, path);
        }
        suffixUnicodeAt = out->size() - at;
        WideZ(out, suffix);
    }

    PatchU32(out, at, out->size() - at);
    PatchU32(out, at + 0x04, headerSize);
    PatchU32(out, at + 0x08, network ? kCommonNetworkRelativeLinkAndPathSuffix : kVolumeIdAndLocalBasePath);
    PatchU32(out, at + 0x0C, volumeAt);
    PatchU32(out, at + 0x10, baseAt);
    PatchU32(out, at + 0x14, networkAt);
    PatchU32(out, at + 0x18, suffixAt);
    if (unicode) {
        PatchU32(out, at + 0x1C, baseUnicodeAt);
        PatchU32(out, at + 0x20, suffixUnicodeAt);
    }
}

// A path that names an environment variable (%NAME%), for the machine
// that opens the link to expand. A name holds no separator, colon or '='.
bool HasVariable(const std::string& path) {
    for (size_t open = path.find('%'); open != std::string::npos;) {
        const size_t close = path.find('%', open + 1);
        if (close == std::string::npos) return false;
        if (close > open + 1 && path.find_first_of("\\/:=", open + 1) > close) return true;
        open = close;
    }
    return false;
}

// The path goes into both copies of the block whole, with its NUL.
bool FitsEnvironmentBlock(const std::string& path) {
    return Utf8ToUtf16(path.data(), path.size()).size() < kEnvironmentPathLength &&
           Utf8ToWindows1252(path.c_str()).size() < kEnvironmentPathLength;
}

// EnvironmentVariableDataBlock and IconEnvironmentDataBlock: the path in
// code page 1252 and in UTF-16, each in a field of 260 characters.
void AppendEnvironmentBlock(Bytes* out, uint32_t signature, const std::string& path) {
    const size_t at = out->size();
    U32(out, kEnvironmentBlockSize);
    U32(out, signature);
    const std::string ansi = Utf8ToWindows1252(path.c_str());
    Raw(out, ansi.data(), ansi.size());
    out->resize(at + 8 + kEnvironmentPathLength, 0);
    Units(out, Utf8ToUtf16(path.data(), path.size()));
    out->resize(at + kEnvironmentBlockSize, 0);
}

void AppendString(Bytes* out, const std::string& utf8) {
    const std::u16string text = Utf8ToUtf16(utf8.data(), utf8.size());
    U16(out, static_cast<unsigned>(text.size()));
    Units(out, text);
}

// The same in code page 1252, for a link whose strings are not Unicode.
void AppendAnsiString(Bytes* out, const std::string& utf8) {
    const std::string ansi = Utf8ToWindows1252(utf8.c_str());
    U16(out, static_cast<unsigned>(ansi.size()));
    Raw(out, ansi.data(), ansi.size());
}

// What describes a target in a link: its ID list and LinkInfo, the path
// its relative path and environment block hold, and the flags of those
// that it has.
struct TargetParts {
    uint32_t flags = 0;   // of kHasLinkTargetIdList, kHasLinkInfo, kHasRelativePath, kHasExpString
    bool folder = false;  // it ends with a separator
    Bytes idList;         // with its size
    Bytes linkInfo;
    std::string given;
};

// `folder`: the target is a folder whether or not it ends with a
// separator (the attributes of a link loaded say so).
TargetParts TargetPartsOf(const std::string& target, bool folder = false) {
    TargetParts parts;
    // A target that names a variable is the machine's that opens the link:
    // its IDList and LinkInfo are unknown here. It is kept as given, for
    // the readers that expand it there, and in the block of its own.
    const bool variableTarget = HasVariable(target) && FitsEnvironmentBlock(target);
    const TargetKind kind = variableTarget ? kOtherPath : ClassifyTarget(target);
    const std::string path =
        kind == kDrivePath || kind == kUncPath ? Normalised(Backslashes(target), kind) : Backslashes(target);
    parts.folder = folder || (!target.empty() && IsSeparator(target.back()));
    if (kind == kDrivePath) parts.flags |= kHasLinkTargetIdList | kHasLinkInfo;
    if (kind == kUncPath || kind == kDevicePath) parts.flags |= kHasLinkInfo;
    // A UNC path is held as Windows holds one: the LinkInfo's network
    // part, and the whole path in an EnvironmentVariableDataBlock, which
    // Windows takes first; and in the relative path, which Wine's loader
    // reads where it reads no network part (the LinkInfo and the block
    // are the rest of Windows' own).
    const bool uncTarget = kind == kUncPath && FitsEnvironmentBlock(path);
    if (kind == kOtherPath || uncTarget) parts.flags |= kHasRelativePath;
    if (variableTarget || uncTarget) parts.flags |= kHasExpString;
    if (kind == kDrivePath) AppendIdList(&parts.idList, path, parts.folder);
    if (parts.flags & kHasLinkInfo) AppendLinkInfo(&parts.linkInfo, path, kind);
    // The relative path and the block keep a variable target as given, a
    // UNC path as the LinkInfo holds it.
    parts.given = uncTarget ? path : target;
    return parts;
}

bool HasIconBlock(const std::string& iconLocation) {
    return HasVariable(iconLocation) && FitsEnvironmentBlock(iconLocation);
}

const uint32_t kStringFlags[kLinkStrings] = {kHasName, kHasRelativePath, kHasWorkingDir, kHasArguments,
                                             kHasIconLocation};

void AppendHeader(Bytes* out, uint32_t flags, uint32_t attributes, const ShellLinkFields& fields) {
    U32(out, kHeaderSize);
    Raw(out, kLinkClsid, sizeof kLinkClsid);
    U32(out, flags);
    U32(out, attributes);
    for (int i = 0; i < 6; ++i) U32(out, 0);  // creation, access and write times
    U32(out, 0);  // size
    U32(out, static_cast<uint32_t>(fields.iconIndex));
    U32(out, static_cast<uint32_t>(fields.showCommand));
    U16(out, fields.hotKey);
    U16(out, 0);
    U32(out, 0);
    U32(out, 0);
}

void Span(Bytes* out, const unsigned char* bytes, const ShellLinkSpan& span) { Raw(out, bytes + span.at, span.size); }

// Whether code page 1252 holds every character of the text.
bool AnsiHolds(const std::string& utf8) {
    const std::string ansi = Utf8ToWindows1252(utf8.c_str());
    return Windows1252ToUtf8(ansi.data(), ansi.size()) == utf8;
}

}  // namespace

TargetKind ClassifyTarget(const std::string& target) {
    if (target.empty()) return kNoTarget;
    if (target.size() >= 3 && IsAsciiLetter(target[0]) && target[1] == ':' &&
        IsSeparator(target[2]))
        return kDrivePath;
    if (IsDevicePath(target)) return kDevicePath;
    if (IsUncPath(target)) return kUncPath;
    return kOtherPath;
}

std::vector<unsigned char> EncodeShellLink(const ShellLinkFields& fields) {
    const TargetParts target = TargetPartsOf(fields.target);
    const std::string* strings[kLinkStrings] = {&fields.description, &target.given, &fields.workingDirectory,
                                                &fields.arguments, &fields.iconLocation};
    uint32_t flags = kIsUnicode | target.flags;
    for (int i = 0; i < kLinkStrings; ++i)
        if (i != kLinkRelativePath && !strings[i]->empty()) flags |= kStringFlags[i];
    if (fields.runAsUser) flags |= kRunAsUser;
    if (HasIconBlock(fields.iconLocation)) flags |= kHasExpIcon;

    Bytes out;
    // Of the target's attributes nothing else is known here.
    AppendHeader(&out, flags, target.folder ? kFileAttributeDirectory : 0, fields);
    Raw(&out, target.idList.data(), target.idList.size());
    Raw(&out, target.linkInfo.data(), target.linkInfo.size());
    for (int i = 0; i < kLinkStrings; ++i)
        if (flags & kStringFlags[i]) AppendString(&out, *strings[i]);
    if (flags & kHasExpString) AppendEnvironmentBlock(&out, kEnvironmentVariableBlock, target.given);
    if (flags & kHasExpIcon) AppendEnvironmentBlock(&out, kIconEnvironmentBlock, fields.iconLocation);
    U32(&out, 0);  // terminal block
    return out;
}

std::vector<unsigned char> EncodeChangedShellLink(const unsigned char* loaded, const ShellLinkLayout& layout,
                                                  const ShellLinkFields& fields, unsigned changes) {
    const bool targetSet = (changes & kTargetSet) != 0, iconSet = (changes & kIconLocationSet) != 0;
    const Bytes header(loaded, loaded + kHeaderSize);
    uint32_t flags = header[0x14] | header[0x15] << 8 | header[0x16] << 16 | static_cast<uint32_t>(header[0x17]) << 24;
    const TargetParts target =
        targetSet ? TargetPartsOf(fields.target, (header[0x18] & kFileAttributeDirectory) != 0) : TargetParts();
    Bytes out;
    AppendHeader(&out, 0, 0, fields);
    // The header's attributes, times and size, and its reserved bytes,
    // are the file's as it was.
    std::copy(header.begin() + 0x18, header.begin() + 0x38, out.begin() + 0x18);
    std::copy(header.begin() + 0x42, header.end(), out.begin() + 0x42);
    if (targetSet) {
        flags &= ~(kHasLinkTargetIdList | kHasLinkInfo | kHasRelativePath | kHasExpString | kForceNoLinkInfo |
                   kDisableLinkPathTracking | kPreferEnvironmentPath);
        flags |= target.flags;
        Raw(&out, target.idList.data(), target.idList.size());
        Raw(&out, target.linkInfo.data(), target.linkInfo.size());
    } else {
        Span(&out, loaded, layout.idList);
        Span(&out, loaded, layout.linkInfo);
    }

    // The strings: each as it was, unless it was set (the relative path
    // with the target), or all of them in UTF-16 where a string set is
    // not the code page's in a link of the code page's.
    const std::string* strings[kLinkStrings] = {&fields.description, &layout.relativePath, &fields.workingDirectory,
                                                &fields.arguments, &fields.iconLocation};
    bool set[kLinkStrings] = {(changes & kDescriptionSet) != 0, targetSet, (changes & kWorkingDirectorySet) != 0,
                              (changes & kArgumentsSet) != 0, iconSet};
    if (targetSet) strings[kLinkRelativePath] = (target.flags & kHasRelativePath) ? &target.given : nullptr;
    bool unicode = (flags & kIsUnicode) != 0;
    for (int i = 0; i < kLinkStrings && !unicode; ++i)
        if (set[i] && strings[i] != nullptr && !AnsiHolds(*strings[i])) unicode = true;
    const bool allAnew = unicode && (flags & kIsUnicode) == 0;
    flags |= unicode ? kIsUnicode : 0;
    for (int i = 0; i < kLinkStrings; ++i) {
        if (!set[i] && !allAnew) {
            Span(&out, loaded, layout.strings[i]);
            continue;
        }
        const bool present = set[i] ? strings[i] != nullptr && !strings[i]->empty() : (flags & kStringFlags[i]) != 0;
        flags = present ? flags | kStringFlags[i] : flags & ~kStringFlags[i];
        if (present && unicode) AppendString(&out, *strings[i]);
        if (present && !unicode) AppendAnsiString(&out, *strings[i]);
    }
    if (iconSet) flags = HasIconBlock(fields.iconLocation) ? flags | kHasExpIcon : flags & ~kHasExpIcon;
    flags = fields.runAsUser ? flags | kRunAsUser : flags & ~kRunAsUser;

    // The blocks, in their order: those of the target and the icon anew
    // where they were set (where the link had none, after the others),
    // those that describe the old target left out, the rest as they were.
    bool targetBlock = !targetSet || (flags & kHasExpString) == 0, iconBlock = !iconSet || (flags & kHasExpIcon) == 0;
    for (const ShellLinkBlock& block : layout.blocks) {
        const uint32_t signature = block.signature;
        if (targetSet && signature == kEnvironmentVariableBlock) {
            if (!targetBlock) AppendEnvironmentBlock(&out, kEnvironmentVariableBlock, target.given);
            targetBlock = true;
        } else if (iconSet && signature == kIconEnvironmentBlock) {
            if (!iconBlock) AppendEnvironmentBlock(&out, kIconEnvironmentBlock, fields.iconLocation);
            iconBlock = true;
        } else if (!targetSet || (signature != kTrackerBlock && signature != kSpecialFolderBlock &&
                                  signature != kKnownFolderBlock && signature != kVistaAndAboveIdListBlock)) {
            Span(&out, loaded, block.span);
        }
    }
    if (!targetBlock) AppendEnvironmentBlock(&out, kEnvironmentVariableBlock, target.given);
    if (!iconBlock) AppendEnvironmentBlock(&out, kIconEnvironmentBlock, fields.iconLocation);
    if (layout.tail.size > 0)
        Span(&out, loaded, layout.tail);
    else
        U32(&out, 0);  // terminal block
    PatchU32(&out, 0x14, flags);
    return out;
}
