#include "lnk_reader.h"

#include <cstring>

namespace {

const unsigned char kClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                  0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

struct Cursor {
    const std::string& bytes;
    std::string* error;

    bool Fail(const std::string& why) {
        if (error->empty()) *error = why;
        return false;
    }
    bool Has(size_t at, size_t size) { return at <= bytes.size() && size <= bytes.size() - at; }
    uint32_t U8(size_t at) { return static_cast<unsigned char>(bytes[at]); }
    uint32_t U16(size_t at) { return U8(at) | U8(at + 1) << 8; }
    uint32_t U32(size_t at) { return U16(at) | U16(at + 2) << 16; }
};

void AppendUtf8(std::string* out, uint32_t c) {
    if (c < 0x80) {
        *out += static_cast<char>(c);
    } else if (c < 0x800) {
        *out += static_cast<char>(0xC0 | c >> 6);
        *out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out += static_cast<char>(0xE0 | c >> 12);
        *out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        *out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out += static_cast<char>(0xF0 | c >> 18);
        *out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        *out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        *out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// `units` UTF-16LE units from `at`, as UTF-8.
std::string Utf16(Cursor* in, size_t at, size_t units) {
    std::string out;
    for (size_t i = 0; i < units; ++i) {
        uint32_t c = in->U16(at + 2 * i);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units) {
            const uint32_t low = in->U16(at + 2 * i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        AppendUtf8(&out, c);
    }
    return out;
}

// A NUL-terminated string at `at` that must end before `end`.
bool AnsiZ(Cursor* in, size_t at, size_t end, std::string* out) {
    for (size_t i = at; i < end; ++i)
        if (in->bytes[i] == '\0') {
            *out = in->bytes.substr(at, i - at);
            return true;
        }
    return in->Fail("unterminated string in LinkInfo");
}

bool WideZ(Cursor* in, size_t at, size_t end, std::string* out) {
    for (size_t i = at; i + 1 < end; i += 2)
        if (in->U16(i) == 0) {
            *out = Utf16(in, at, (i - at) / 2);
            return true;
        }
    return in->Fail("unterminated Unicode string in LinkInfo");
}

// How many UTF-16 units a UTF-8 name takes.
size_t CodePoints16(const std::string& utf8) {
    size_t units = 0;
    for (const unsigned char c : utf8) units += (c & 0xC0) != 0x80 ? (c >= 0xF0 ? 2 : 1) : 0;
    return units;
}

// The file entry extension block (0xBEEF0004) at `blockAt` of the item at
// `itemAt`: it fits the item, its long name is where its version puts it
// and ends in the block, and its last two bytes give the block's offset
// in the item.
bool ReadFileEntryExtension(Cursor* in, size_t itemAt, size_t blockAt, size_t itemEnd, LnkItem* item) {
    const size_t size = in->U16(blockAt);
    const uint16_t version = static_cast<uint16_t>(in->U16(blockAt + 2));
    if (size < 22 || blockAt + size > itemEnd) return in->Fail("file entry extension past its item");
    // Where the long name starts, by the version of the block.
    const size_t nameOffset = version >= 9 ? 46 : version >= 8 ? 42 : version >= 7 ? 38 : 20;
    if (version < 3 || nameOffset + 4 > size) return in->Fail("file entry extension of an unknown version");
    if (in->U16(blockAt + size - 2) != blockAt - itemAt) return in->Fail("file entry extension's offset is wrong");
    item->extensionVersion = version;
    return WideZ(in, blockAt + nameOffset, blockAt + size - 2, &item->longName);
}

bool ReadIdList(Cursor* in, size_t* pos, LnkFile* link) {
    if (!in->Has(*pos, 2)) return in->Fail("IDListSize past the end");
    const size_t size = in->U16(*pos);
    const size_t begin = *pos + 2, end = begin + size;
    if (size < 2 || !in->Has(begin, size)) return in->Fail("IDList past the end");
    size_t at = begin;
    for (;;) {
        if (at + 2 > end) return in->Fail("IDList without terminator");
        const size_t itemSize = in->U16(at);
        if (itemSize == 0) break;
        if (itemSize < 3 || at + itemSize > end - 2) return in->Fail("ItemID past the IDList");
        LnkItem item;
        item.type = static_cast<uint8_t>(in->U8(at + 2));
        if ((item.type & 0x70) == 0x20 && (item.type & 0x01) && itemSize >= 23 && link->volume.empty() &&
            !AnsiZ(in, at + 3, at + 23, &link->volume))
            return false;
        if ((item.type & 0x70) == 0x30) {  // file entry: the name after 12 bytes of data
            const size_t nameAt = at + 14, itemEnd = at + itemSize;
            if (nameAt > itemEnd) return in->Fail("file entry too short");
            if (item.type & 0x04) {
                if (!WideZ(in, nameAt, itemEnd, &item.name)) return false;
            } else if (!AnsiZ(in, nameAt, itemEnd, &item.name)) {
                return false;
            }
            // The name ends at an even offset; an extension block may follow.
            size_t blockAt = nameAt + (item.type & 0x04 ? 2 * (CodePoints16(item.name) + 1) : item.name.size() + 1);
            blockAt += (blockAt - at) % 2;
            if (blockAt + 8 <= itemEnd && in->U32(blockAt + 4) == 0xBEEF0004 &&
                !ReadFileEntryExtension(in, at, blockAt, itemEnd, &item))
                return false;
        }
        link->items.push_back(item);
        at += itemSize;
    }
    if (at + 2 != end) return in->Fail("IDListSize does not match its items");
    *pos = end;
    return true;
}

bool ReadLinkInfo(Cursor* in, size_t* pos, LnkFile* link) {
    const size_t base = *pos;
    if (!in->Has(base, 0x1C)) return in->Fail("LinkInfo header past the end");
    const size_t size = in->U32(base);
    const uint32_t header = in->U32(base + 4);
    if (size < header || !in->Has(base, size)) return in->Fail("LinkInfoSize past the end");
    if (header != 0x1C && header < 0x24) return in->Fail("bad LinkInfoHeaderSize");
    const size_t end = base + size;
    link->hasLinkInfo = true;
    link->linkInfoHeaderSize = header;
    link->linkInfoFlags = in->U32(base + 8);
    auto offset = [&](size_t field, size_t* at) {
        const size_t value = in->U32(base + field);
        *at = base + value;
        return value >= header && value < size ? true : in->Fail("LinkInfo offset out of range");
    };
    size_t at;
    if (link->linkInfoFlags & 0x1) {
        if (!offset(0x0C, &at)) return false;
        if (!in->Has(at, 0x10) || at + 0x10 > end) return in->Fail("VolumeID past LinkInfo");
        const size_t volumeSize = in->U32(at);
        if (volumeSize <= 0x10 || at + volumeSize > end) return in->Fail("bad VolumeIDSize");
        link->driveType = in->U32(at + 4);
        if (!offset(0x10, &at) || !AnsiZ(in, at, end, &link->localBasePath)) return false;
        if (header >= 0x24) {
            if (!offset(0x1C, &at) || !WideZ(in, at, end, &link->localBasePathUnicode))
                return false;
        }
    }
    if (link->linkInfoFlags & 0x2) {
        if (!offset(0x14, &at)) return false;
        if (at + 0x14 > end) return in->Fail("CommonNetworkRelativeLink past LinkInfo");
        const size_t linkSize = in->U32(at);
        const size_t nameOffset = in->U32(at + 8);
        if (linkSize < 0x14 || at + linkSize > end || nameOffset >= linkSize)
            return in->Fail("bad CommonNetworkRelativeLink");
        link->networkFlags = in->U32(at + 4);
        link->networkProviderType = in->U32(at + 0x10);
        if (!AnsiZ(in, at + nameOffset, at + linkSize, &link->netName)) return false;
        // A NetNameOffset past 0x14 says that the Unicode offsets follow.
        if (nameOffset > 0x14) {
            const size_t unicodeOffset = in->U32(at + 0x14);
            if (nameOffset < 0x1C || unicodeOffset >= linkSize) return in->Fail("bad NetNameOffsetUnicode");
            if (!WideZ(in, at + unicodeOffset, at + linkSize, &link->netNameUnicode)) return false;
        }
    }
    if (!offset(0x18, &at) || !AnsiZ(in, at, end, &link->commonPathSuffix)) return false;
    if (header >= 0x24) {
        if (!offset(0x20, &at) || !WideZ(in, at, end, &link->commonPathSuffixUnicode)) return false;
    }
    *pos = end;
    return true;
}

}  // namespace

LnkFile ReadLnk(const std::string& bytes) {
    LnkFile link;
    Cursor in{bytes, &link.error};
    if (!in.Has(0, 0x4C) || in.U32(0) != 0x4C) {
        in.Fail("bad header size");
        return link;
    }
    if (std::memcmp(bytes.data() + 4, kClsid, 16) != 0) in.Fail("bad LinkCLSID");
    link.flags = in.U32(0x14);
    link.attributes = in.U32(0x18);
    const auto time = [&in](size_t at) { return in.U32(at) | static_cast<uint64_t>(in.U32(at + 4)) << 32; };
    link.creationTime = time(0x1C);
    link.accessTime = time(0x24);
    link.writeTime = time(0x2C);
    link.fileSize = in.U32(0x34);
    link.iconIndex = static_cast<int32_t>(in.U32(0x38));
    link.showCommand = in.U32(0x3C);
    link.hotKey = static_cast<uint16_t>(in.U16(0x40));
    if (in.U16(0x42) != 0 || in.U32(0x44) != 0 || in.U32(0x48) != 0) in.Fail("reserved not 0");
    size_t pos = 0x4C;
    if ((link.flags & 0x01) && !ReadIdList(&in, &pos, &link)) return link;
    if ((link.flags & 0x02) && !ReadLinkInfo(&in, &pos, &link)) return link;
    const bool unicode = (link.flags & 0x80) != 0;
    struct {
        uint32_t flag;
        std::string* field;
    } strings[] = {{0x04, &link.description}, {0x08, &link.relativePath},
                   {0x10, &link.workingDirectory}, {0x20, &link.arguments},
                   {0x40, &link.iconLocation}};
    for (const auto& s : strings) {
        if (!(link.flags & s.flag)) continue;
        if (!in.Has(pos, 2)) {
            in.Fail("StringData past the end");
            return link;
        }
        // Windows reads no more than 260 characters of the first three,
        // the 260th taken for their end: a longer one, or one whose 260th
        // is a character, is read otherwise than written.
        const size_t count = in.U16(pos);
        const bool capped = s.flag <= 0x10 && count >= 260;
        const size_t read = capped ? 260 : count;
        const size_t readSize = unicode ? 2 * read : read;
        if (!in.Has(pos + 2, readSize)) {
            in.Fail("StringData past the end");
            return link;
        }
        const size_t last = pos + 2 + readSize - (unicode ? 2 : 1);
        if (capped && (count > 260 || (unicode ? in.U16(last) : in.U8(last)) != 0))
            in.Fail("a string of 260 characters or more, which Windows reads otherwise");
        const size_t kept = capped ? 259 : count;
        *s.field = unicode ? Utf16(&in, pos + 2, kept) : bytes.substr(pos + 2, kept);
        // Some writers count a terminating NUL.
        if (!s.field->empty() && s.field->back() == '\0') s.field->pop_back();
        pos += 2 + readSize;
    }
    for (;;) {
        if (!in.Has(pos, 4)) {
            in.Fail("no terminal block");
            return link;
        }
        const size_t size = in.U32(pos);
        if (size < 4) {
            pos += 4;
            break;
        }
        if (size < 8 || !in.Has(pos, size)) {
            in.Fail("ExtraData block past the end");
            return link;
        }
        const uint32_t signature = in.U32(pos + 4);
        link.blocks.push_back({signature, bytes.substr(pos, size)});
        if (signature == 0xA0000001 || signature == 0xA0000007) {
            const bool icon = signature == 0xA0000007;
            std::string* ansi = icon ? &link.variableIconAnsi : &link.variableTargetAnsi;
            std::string* wide = icon ? &link.variableIcon : &link.variableTarget;
            if (size != 0x314) in.Fail("environment block of another size");
            if (!ansi->empty() || !wide->empty()) in.Fail("environment block twice");
            if (!(link.flags & (icon ? 0x4000 : 0x200))) in.Fail("environment block without its flag");
            *ansi = bytes.substr(pos + 8, 260);
            if (ansi->find('\0') == std::string::npos) in.Fail("environment block's ANSI path unterminated");
            ansi->resize(ansi->find('\0'));
            size_t units = 0;
            while (units < 260 && in.U16(pos + 268 + 2 * units) != 0) ++units;
            if (units == 260) in.Fail("environment block's Unicode path unterminated");
            *wide = Utf16(&in, pos + 268, units);
        }
        pos += size;
    }
    if ((link.flags & 0x200) && link.variableTarget.empty()) in.Fail("HasExpString without its block");
    if ((link.flags & 0x4000) && link.variableIcon.empty()) in.Fail("HasExpIcon without its block");
    if (pos != bytes.size()) in.Fail("bytes after the terminal block");
    return link;
}

std::string LnkTarget(const LnkFile& link) {
    bool drive = link.items.size() >= 2 && link.items[0].type == 0x1F && !link.volume.empty();
    for (size_t i = 2; i < link.items.size(); ++i) drive = drive && (link.items[i].type & 0x70) == 0x30;
    if (drive) {
        std::string path = link.volume;
        for (size_t i = 2; i < link.items.size(); ++i) {
            if (path.back() != '\\') path += '\\';
            path += link.items[i].longName.empty() ? link.items[i].name : link.items[i].longName;
        }
        return path;
    }
    if (!link.hasLinkInfo || (link.flags & 0x100)) return link.relativePath;
    const bool unicode = link.linkInfoHeaderSize >= 0x24;
    const std::string& suffix = unicode ? link.commonPathSuffixUnicode : link.commonPathSuffix;
    if (link.linkInfoFlags & 0x1) return (unicode ? link.localBasePathUnicode : link.localBasePath) + suffix;
    if (link.linkInfoFlags & 0x2) {
        const std::string& net = link.netNameUnicode.empty() ? link.netName : link.netNameUnicode;
        return suffix.empty() ? net : net + "\\" + suffix;
    }
    return link.relativePath;
}
