#include "shell_link_reader.h"

#include <cstring>
#include <initializer_list>

#include "codepage.h"
#include "shell_link_format.h"

using namespace shell_link;

namespace {

// The bytes of the file, every read checked against their end.
struct Bytes {
    const unsigned char* data;
    size_t size;

    bool Has(size_t at, size_t count) const { return at <= size && count <= size - at; }
    uint32_t U8(size_t at) const { return data[at]; }
    uint32_t U16(size_t at) const { return data[at] | data[at + 1] << 8; }
    uint32_t U32(size_t at) const { return U16(at) | U16(at + 2) << 16; }
};

// `units` UTF-16LE units from `at` (checked), to the first NUL, in UTF-8.
std::string Utf16At(const Bytes& in, size_t at, size_t units) {
    std::u16string text;
    for (size_t i = 0; i < units; ++i) {
        const char16_t unit = static_cast<char16_t>(in.U16(at + 2 * i));
        if (unit == 0) break;
        text.push_back(unit);
    }
    return Utf16ToUtf8(text.c_str());
}

// `count` bytes of code page 1252 from `at` (checked), to the first NUL,
// in UTF-8: the ANSI strings of a link, as the writers of this platform
// write them.
std::string AnsiAt(const Bytes& in, size_t at, size_t count) {
    const void* nul = std::memchr(in.data + at, 0, count);
    if (nul != nullptr) count = static_cast<size_t>(static_cast<const unsigned char*>(nul) - (in.data + at));
    return Windows1252ToUtf8(reinterpret_cast<const char*>(in.data + at), count);
}

// A NUL-terminated string at `at` that ends before `end`: ANSI, or UTF-16
// when `wide`; false when it does not end there. *after, where it is
// given, is where its NUL ends.
bool StringBefore(const Bytes& in, size_t at, size_t end, bool wide, std::string* text, size_t* after = nullptr) {
    if (at > end || end > in.size) return false;
    size_t nul = end;
    if (!wide) {
        const void* found = std::memchr(in.data + at, 0, end - at);
        if (found == nullptr) return false;
        nul = static_cast<size_t>(static_cast<const unsigned char*>(found) - in.data);
        *text = AnsiAt(in, at, nul - at);
    } else {
        for (size_t i = at; i + 1 < end && nul == end; i += 2)
            if (in.U16(i) == 0) nul = i;
        if (nul == end) return false;
        *text = Utf16At(in, at, (nul - at) / 2);
    }
    if (after != nullptr) *after = nul + (wide ? 2 : 1);
    return true;
}

// The path of an ID list of a drive letter: My Computer, the volume, then
// file entries, each by its long name where its extension block has one;
// empty for a list of other items, which name no path of a drive.
bool ReadIdList(const Bytes& in, size_t begin, size_t end, std::string* path) {
    path->clear();
    bool known = true;
    int index = 0;
    for (size_t at = begin;; ++index) {
        if (!in.Has(at, 2) || at + 2 > end) return false;
        const size_t size = in.U16(at);
        if (size == 0) return at + 2 == end;
        if (size < 3 || !in.Has(at, size) || at + size > end) return false;
        const uint32_t type = in.U8(at + 2);
        if (index == 0) {
            known = known && type == kRootFolderItem && size >= 20 && std::memcmp(in.data + at + 4, kMyComputer, 16) == 0;
        } else if (index == 1) {
            known = known && (type & 0x70) == 0x20 && (type & 0x01) != 0 && size >= 23 &&
                    StringBefore(in, at + 3, at + 23, false, path);
        } else if ((type & 0x70) == kFileEntryItem && size >= 15) {
            const bool unicode = (type & kFileEntryUnicode) != 0;
            std::string name;
            size_t block = at + size;
            known = known && StringBefore(in, at + 14, at + size, unicode, &name, &block);
            // The extension block, at the even offset after the name.
            block += (block - at) % 2;
            if (known && block + 8 <= at + size && in.U32(block + 4) == kFileEntryExtension) {
                const size_t blockSize = in.U16(block);
                const uint32_t version = in.U16(block + 2);
                const size_t nameAt = version >= 9 ? 46 : version >= 8 ? 42 : version >= 7 ? 38 : 20;
                std::string longName;
                if (version >= 3 && blockSize >= nameAt + 4 && block + blockSize <= at + size &&
                    StringBefore(in, block + nameAt, block + blockSize - 2, true, &longName) && !longName.empty())
                    name = longName;
            }
            if (!path->empty() && path->back() != '\\') *path += '\\';
            *path += name;
        } else {
            known = false;
        }
        at += size;
        if (!known) path->clear();
    }
}

// The target that a LinkInfo gives: its local path with the suffix, or its
// network name joined with the suffix; its Unicode strings where it has
// them. False when a size or an offset does not fit.
bool ReadLinkInfo(const Bytes& in, size_t base, size_t size, std::string* target) {
    const uint32_t header = in.U32(base + 4);
    if (header < kLinkInfoHeader || header > size || (header != kLinkInfoHeader && header < kLinkInfoHeaderUnicode))
        return false;
    const size_t end = base + size;
    const uint32_t flags = in.U32(base + 8);
    const bool unicode = header >= kLinkInfoHeaderUnicode;
    // An offset from the LinkInfo's start, past its header and inside it.
    auto offset = [&](size_t field, size_t* at) {
        const size_t value = in.U32(base + field);
        *at = base + value;
        return value >= header && value < size;
    };
    size_t at;
    std::string suffix;
    if (!offset(0x18, &at) || !StringBefore(in, at, end, false, &suffix)) return false;
    if (unicode && in.U32(base + 0x20) != 0 && (!offset(0x20, &at) || !StringBefore(in, at, end, true, &suffix)))
        return false;
    if (flags & kVolumeIdAndLocalBasePath) {
        std::string local;
        if (!offset(0x0C, &at) || !in.Has(at, 0x10) || at + 0x10 > end) return false;
        const size_t volumeSize = in.U32(at);
        if (volumeSize <= 0x10 || at + volumeSize > end) return false;
        if (!offset(0x10, &at) || !StringBefore(in, at, end, false, &local)) return false;
        if (unicode && in.U32(base + 0x1C) != 0 && (!offset(0x1C, &at) || !StringBefore(in, at, end, true, &local)))
            return false;
        *target = local + suffix;
        return true;
    }
    if (flags & kCommonNetworkRelativeLinkAndPathSuffix) {
        if (!offset(0x14, &at) || !in.Has(at, 0x14) || at + 0x14 > end) return false;
        const size_t linkSize = in.U32(at);
        const size_t nameOffset = in.U32(at + 8);
        if (linkSize < 0x14 || at + linkSize > end || nameOffset < 0x14 || nameOffset >= linkSize) return false;
        std::string net;
        if (!StringBefore(in, at + nameOffset, at + linkSize, false, &net)) return false;
        // A NetNameOffset past 0x14 says that the Unicode offsets follow.
        if (nameOffset > 0x14) {
            const size_t unicodeOffset = nameOffset >= 0x1C ? in.U32(at + 0x14) : 0;
            if (unicodeOffset < 0x14 || unicodeOffset >= linkSize ||
                !StringBefore(in, at + unicodeOffset, at + linkSize, true, &net))
                return false;
        }
        *target = suffix.empty() ? net : net.empty() || net.back() == '\\' ? net + suffix : net + "\\" + suffix;
    }
    return true;
}

// The path of an environment block, its UTF-16 copy where it holds one,
// else its ANSI copy.
std::string BlockPath(const Bytes& in, size_t at) {
    const std::string wide = Utf16At(in, at + 8 + kEnvironmentPathLength, kEnvironmentPathLength);
    return !wide.empty() ? wide : AnsiAt(in, at + 8, kEnvironmentPathLength);
}

}  // namespace

bool DecodeShellLink(const unsigned char* data, size_t size, ShellLinkContents* contents) {
    const Bytes in = {data, size};
    *contents = ShellLinkContents();
    if (!in.Has(0, kHeaderSize) || in.U32(0) != kHeaderSize || std::memcmp(data + 4, kLinkClsid, 16) != 0)
        return false;
    const uint32_t flags = in.U32(0x14);
    contents->flags = flags;
    contents->attributes = in.U32(0x18);
    ShellLinkFields& fields = contents->fields;
    fields.iconIndex = static_cast<int32_t>(in.U32(0x38));
    fields.showCommand = static_cast<int>(in.U32(0x3C));
    fields.hotKey = static_cast<uint16_t>(in.U16(0x40));
    fields.runAsUser = (flags & kRunAsUser) != 0;

    size_t pos = kHeaderSize;
    ShellLinkLayout& layout = contents->layout;
    std::string fromIdList, fromLinkInfo;
    if (flags & kHasLinkTargetIdList) {
        if (!in.Has(pos, 2)) return false;
        const size_t listSize = in.U16(pos);
        if (!in.Has(pos + 2, listSize) || !ReadIdList(in, pos + 2, pos + 2 + listSize, &fromIdList)) return false;
        layout.idList = {pos, 2 + listSize};
        pos += 2 + listSize;
    }
    if (flags & kHasLinkInfo) {
        if (!in.Has(pos, kLinkInfoHeader)) return false;
        const size_t infoSize = in.U32(pos);
        if (infoSize < kLinkInfoHeader || !in.Has(pos, infoSize) || !ReadLinkInfo(in, pos, infoSize, &fromLinkInfo))
            return false;
        if (flags & kForceNoLinkInfo) fromLinkInfo.clear();
        layout.linkInfo = {pos, infoSize};
        pos += infoSize;
    }

    const bool unicode = (flags & kIsUnicode) != 0;
    std::string& relativePath = layout.relativePath;
    std::string* const strings[] = {&fields.description, &relativePath, &fields.workingDirectory,
                                    &fields.arguments, &fields.iconLocation};
    const uint32_t stringFlags[] = {kHasName, kHasRelativePath, kHasWorkingDir, kHasArguments, kHasIconLocation};
    for (size_t i = 0; i < 5; ++i) {
        if (!(flags & stringFlags[i])) continue;
        if (!in.Has(pos, 2)) return false;
        // Windows reads no more of the first three; the arguments and the
        // icon location are whole.
        const bool capped = i < 3 && in.U16(pos) >= kWindowsStringLength;
        const size_t count = capped ? kWindowsStringLength : in.U16(pos);
        const size_t kept = capped ? kWindowsStringLength - 1 : count;
        const size_t bytes = unicode ? 2 * count : count;
        if (!in.Has(pos + 2, bytes)) return false;
        *strings[i] = unicode ? Utf16At(in, pos + 2, kept) : AnsiAt(in, pos + 2, kept);
        layout.strings[i] = {pos, 2 + bytes};
        pos += 2 + bytes;
    }

    // The extra data: blocks to the terminal one (a file that ends where
    // it begins has none).
    while (pos < size) {
        if (!in.Has(pos, 4)) return false;
        const size_t blockSize = in.U32(pos);
        if (blockSize < 4) {
            layout.tail = {pos, size - pos};
            break;
        }
        if (blockSize < 8 || !in.Has(pos, blockSize)) return false;
        const uint32_t signature = in.U32(pos + 4);
        layout.blocks.push_back({signature, {pos, blockSize}});
        if ((signature == kEnvironmentVariableBlock || signature == kIconEnvironmentBlock) &&
            blockSize == kEnvironmentBlockSize)
            (signature == kIconEnvironmentBlock ? contents->iconBlock : contents->targetBlock) = BlockPath(in, pos);
        pos += blockSize;
    }
    if (!(flags & kHasExpString) || (flags & kDisableLinkPathTracking)) contents->targetBlock.clear();
    if (!(flags & kHasExpIcon)) contents->iconBlock.clear();
    fields.target = !fromIdList.empty() ? fromIdList : !fromLinkInfo.empty() ? fromLinkInfo : relativePath;
    for (const std::string* text : {&fields.target, &fields.description, &fields.workingDirectory, &fields.arguments,
                                    &fields.iconLocation}) {
        if (text->size() > kLongestLinkString && Utf8ToUtf16(text->data(), text->size()).size() > kLongestLinkString)
            return false;
    }
    return true;
}
