#include "lnk_builder.h"

#include "code_page_1252.h"

namespace lnk {

namespace {

const std::string kClsid("\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);
const std::string kMyComputer("\xE0\x4F\xD0\x20\xEA\x3A\x69\x10\xA2\xD8\x08\x00\x2B\x30\x30\x9D", 16);

std::string Item(const std::string& data) { return U16(static_cast<unsigned>(data.size() + 2)) + data; }

// Where the long name starts in an extension block of each version.
size_t LongNameOffset(unsigned version) { return version >= 9 ? 46 : version >= 8 ? 42 : version >= 7 ? 38 : 20; }

}  // namespace

std::string U16(unsigned value) {
    return std::string{static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

std::string U32(uint32_t value) { return U16(value & 0xFFFF) + U16(value >> 16); }

std::string Utf16Le(const std::string& utf8) {
    std::string out;
    for (uint32_t c : CodePoints(utf8)) {
        if (c >= 0x10000) {
            c -= 0x10000;
            out += U16(0xD800 + (c >> 10));
            c = 0xDC00 + (c & 0x3FF);
        }
        out += U16(c);
    }
    return out;
}

std::string MyComputerItem() { return Item(std::string("\x1F\x50", 2) + kMyComputer); }

std::string VolumeItem(const std::string& drive) {
    std::string name = drive;
    name.resize(20, '\0');
    return Item("\x2F" + name + std::string(2, '\0'));
}

std::string FileEntry(const std::string& primaryName, bool unicodeName, bool folder, unsigned version,
                      const std::string& longName, unsigned blockCut) {
    const char type = static_cast<char>(0x30 | (folder ? 0x01 : 0x02) | (unicodeName ? 0x04 : 0));
    std::string data = std::string(1, type) + '\0' + U32(0) + U32(0) + U16(folder ? 0x10 : 0);
    data += primaryName + (unicodeName ? std::string(2, '\0') : std::string(1, '\0'));
    if ((data.size() + 2) % 2 != 0) data += '\0';
    if (version != 0) {
        const size_t blockAt = data.size() + 2;  // in the item
        std::string block = U16(0) + U16(version) + U32(0xBEEF0004) + U32(0) + U32(0) +
                            U16(static_cast<unsigned>(LongNameOffset(version)));
        block.resize(LongNameOffset(version) - 2, '\0');
        block += U16(0);  // no localized name
        block += Utf16Le(longName) + U16(0) + U16(static_cast<unsigned>(blockAt));
        block.replace(0, 2, U16(static_cast<unsigned>(block.size() - blockCut)));
        data += block;
    }
    return Item(data);
}

std::string OtherItem(unsigned type, const std::string& data) { return Item(std::string(1, static_cast<char>(type)) + data); }

std::string LocalLinkInfo(const std::string& ansiPath, const std::string& unicodePath) {
    const bool unicode = !unicodePath.empty();
    const uint32_t header = unicode ? 0x24 : 0x1C;
    const std::string volume = U32(0x11) + U32(3) + U32(0) + U32(0x10) + std::string(1, '\0');
    const uint32_t volumeAt = header, baseAt = volumeAt + static_cast<uint32_t>(volume.size());
    const uint32_t suffixAt = baseAt + static_cast<uint32_t>(ansiPath.size() + 1);
    std::string body = volume + ansiPath + '\0' + '\0';
    const uint32_t baseUnicodeAt = header + static_cast<uint32_t>(body.size());
    if (unicode) body += Utf16Le(unicodePath) + U16(0);
    const uint32_t suffixUnicodeAt = header + static_cast<uint32_t>(body.size());
    if (unicode) body += U16(0);
    std::string info = U32(header + static_cast<uint32_t>(body.size())) + U32(header) + U32(1) + U32(volumeAt) +
                       U32(baseAt) + U32(0) + U32(suffixAt);
    if (unicode) info += U32(baseUnicodeAt) + U32(suffixUnicodeAt);
    return info + body;
}

std::string NetworkLinkInfo(const std::string& netName, const std::string& device, const std::string& suffix) {
    const uint32_t header = 0x1C;
    std::string link = U32(0) + U32(device.empty() ? 0x2 : 0x3) + U32(0x14) +
                       U32(device.empty() ? 0 : 0x14 + static_cast<uint32_t>(netName.size() + 1)) + U32(0x00020000);
    link += netName + '\0';
    if (!device.empty()) link += device + '\0';
    link.replace(0, 4, U32(static_cast<uint32_t>(link.size())));
    const std::string body = link + suffix + '\0';
    return U32(header + static_cast<uint32_t>(body.size())) + U32(header) + U32(2) + U32(0) + U32(0) + U32(header) +
           U32(header + static_cast<uint32_t>(link.size())) + body;
}

std::string EnvironmentBlock(const std::string& path) {
    std::string ansi = path;
    ansi.resize(260, '\0');
    std::string wide = Utf16Le(path);
    wide.resize(520, '\0');
    return U32(0x314) + U32(0xA0000001) + ansi + wide;
}

std::string Block(uint32_t signature, const std::string& data) {
    return U32(static_cast<uint32_t>(data.size() + 8)) + U32(signature) + data;
}

Link::String Text(const std::string& utf8, bool unicode) {
    Link::String text;
    text.present = true;
    text.data = unicode ? Utf16Le(utf8) : utf8;
    text.count = static_cast<unsigned>(unicode ? text.data.size() / 2 : text.data.size());
    return text;
}

std::string Link::Bytes() const {
    uint32_t all = flags;
    if (!items.empty()) all |= 0x01;
    if (!linkInfo.empty()) all |= 0x02;
    const String* strings[] = {&name, &relativePath, &workingDir, &arguments, &iconLocation};
    const uint32_t stringFlags[] = {0x04, 0x08, 0x10, 0x20, 0x40};
    for (int i = 0; i < 5; ++i)
        if (strings[i]->present) all |= stringFlags[i];
    const auto time = [](uint64_t t) { return U32(static_cast<uint32_t>(t)) + U32(static_cast<uint32_t>(t >> 32)); };
    std::string out = U32(0x4C) + kClsid + U32(all) + U32(attributes) + time(creationTime) + time(accessTime) +
                      time(writeTime) + U32(fileSize) + U32(static_cast<uint32_t>(iconIndex)) + U32(1) + U16(hotKey) +
                      U16(0) + U32(0) + U32(0);
    if (!items.empty()) out += U16(static_cast<unsigned>(items.size() + 2)) + items + U16(0);
    out += linkInfo;
    for (const String* s : strings)
        if (s->present) out += U16(s->count) + s->data;
    return out + extra + U32(0) + after;
}

}  // namespace lnk
