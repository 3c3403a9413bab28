// The .lnk encoding on arbitrary field strings: every file is well formed
// (the strict reader of the tests walks it to its last byte, as Windows
// reads it: no string it holds is read otherwise), holds the structures
// its target's kind calls for, with the items of its ID list and its
// code-page strings, the path normalised, and reads back the fields that
// were set.
// What to expect comes from rules of its own here: a UTF-8 decoder driven
// by the table of well-formed byte sequences, the kinds of target as
// patterns (a target that names an environment variable is kept as a
// relative path, with its block), and a table of code page 1252.
// Input: the target, description, working folder, icon location and
// arguments, separated by 0xFF bytes, then the icon index, the show
// command's and the hot key's bytes and the RunAsUser flag's.
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "shell_link_file.h"
#include "support/code_page_1252.h"
#include "support/lnk_reader.h"
#include "well_formed_utf8.h"

namespace {

// The items of a drive path's ID list: My Computer, the volume, then one
// per component, a folder when a separator follows it, its name in
// Unicode (type bit 0x04) when it holds a byte that is not ASCII.
std::vector<LnkItem> DriveItems(const std::string& path) {
    std::vector<LnkItem> items = {{0x1F, "", 0, ""}, {0x2F, "", 0, ""}};
    for (size_t begin = 3; begin < path.size();) {
        size_t end = path.find('\\', begin);
        if (end == std::string::npos) end = path.size();
        const std::string name = path.substr(begin, end - begin);
        if (!name.empty()) {
            bool ascii = true;
            for (const char c : name) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
            const uint8_t type = 0x30 | (end < path.size() ? 0x01 : 0x02) | (ascii ? 0 : 0x04);
            items.push_back({type, WellFormed(name), 3, WellFormed(name)});
        }
        begin = end + 1;
    }
    return items;
}

enum Kind { kNone, kDrive, kUnc, kDevice, kOther };

// A path from `root` on, as Windows normalises it: its components but
// the empty ones and ".", each ".." taking away the one before it; a
// separator at the end kept.
std::string Normalise(const std::string& path, size_t root) {
    std::vector<std::string> kept;
    std::string name;
    for (size_t i = root; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '\\') {
            name += path[i];
            continue;
        }
        if (name == ".." && !kept.empty()) kept.pop_back();
        if (!name.empty() && name != "." && name != "..") kept.push_back(name);
        name.clear();
    }
    std::string out = path.substr(0, root);
    for (size_t i = 0; i < kept.size(); ++i) out += (i == 0 && out.back() == '\\' ? "" : "\\") + kept[i];
    if (path.size() > root && path.back() == '\\' && out.back() != '\\') out += '\\';
    return out;
}

// Whether a path names an environment variable: %NAME%, a name of one
// character or more without \ / : = in it.
bool NamesVariable(const std::string& path) {
    static const std::regex variable("%[^%\\\\/:=]+%");
    return std::regex_search(path, variable);
}

// What the environment blocks hold: the path with its NUL in 260
// characters, in UTF-16 and in code page 1252.
bool FitsBlock(const std::string& path) {
    size_t units = 0;
    for (size_t i = 0; i < path.size();) {
        const int length = WellFormedLength(path, i);
        units += length == 4 ? 2 : 1;
        i += length == 0 ? 1 : static_cast<size_t>(length);
    }
    return units < 260 && InCp1252(WellFormed(path)).size() < 260;
}

Kind KindOf(const std::string& target) {
    static const std::regex drive("^[A-Za-z]:[\\\\/]");
    static const std::regex device("^[\\\\/]{2}[?.][\\\\/]");
    static const std::regex unc("^[\\\\/]{2}[^\\\\/]+[\\\\/][^\\\\/]");
    if (target.empty()) return kNone;
    if (std::regex_search(target, drive)) return kDrive;
    if (std::regex_search(target, device)) return kDevice;
    if (std::regex_search(target, unc)) return kUnc;
    return kOther;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFF && parts.size() < 6)
            parts.emplace_back();
        else if (data[i] != 0)  // fields are C strings
            parts.back() += static_cast<char>(data[i]);
    }
    parts.resize(6);
    ShellLinkFields fields;
    // What Windows reads at most 259 characters of, the link object
    // takes no more of: a byte is at most a UTF-16 unit.
    fields.target = parts[0].substr(0, 259);
    fields.description = parts[1].substr(0, 259);
    fields.workingDirectory = parts[2].substr(0, 259);
    fields.iconLocation = parts[3].substr(0, 1024);
    fields.arguments = parts[4].substr(0, 1024);
    const std::string numbers = parts[5] + std::string(4, '\0');
    fields.iconIndex = static_cast<signed char>(numbers[0]);
    fields.showCommand = "\x01\x03\x07"[static_cast<unsigned char>(numbers[1]) % 3];
    fields.hotKey = static_cast<uint16_t>(static_cast<unsigned char>(numbers[2]) * 0x0101);
    fields.runAsUser = (numbers[3] & 1) != 0;

    const std::vector<unsigned char> bytes = EncodeShellLink(fields);
    const LnkFile link = ReadLnk(std::string(bytes.begin(), bytes.end()));
    if (!link.error.empty()) std::abort();
    if (link.description != WellFormed(fields.description) ||
        link.workingDirectory != WellFormed(fields.workingDirectory) ||
        link.iconLocation != WellFormed(fields.iconLocation) || link.arguments != WellFormed(fields.arguments) ||
        link.iconIndex != fields.iconIndex || link.showCommand != static_cast<uint32_t>(fields.showCommand) ||
        link.hotKey != fields.hotKey || ((link.flags & 0x2000) != 0) != fields.runAsUser ||
        ((link.flags & 0x20) != 0) != !fields.arguments.empty())
        std::abort();

    // A path that names a variable, and fits its block, is in the block as
    // it was given, and the flag says so.
    const std::string& icon = fields.iconLocation;
    const bool variableIcon = NamesVariable(icon) && FitsBlock(icon);
    if (((link.flags & 0x4000) != 0) != variableIcon ||
        (variableIcon && (link.variableIcon != WellFormed(icon) || link.variableIconAnsi != InCp1252(WellFormed(icon)))))
        std::abort();

    // The structures of each kind: a drive path has an IDList (0x01) and a
    // LinkInfo (0x02) on a fixed drive, a UNC path a LinkInfo of a network
    // path alone, a device path a LinkInfo on no root directory, any other
    // a RELATIVE_PATH (0x08); all but the last with '/' written as '\'.
    const std::string& given = fields.target;
    const bool variableTarget = NamesVariable(given) && FitsBlock(given);
    const Kind kind = variableTarget ? kOther : KindOf(fields.target);
    if (((link.flags & 0x200) != 0) != (variableTarget || kind == kUnc) ||
        (variableTarget &&
         (link.variableTarget != WellFormed(given) || link.variableTargetAnsi != InCp1252(WellFormed(given)))))
        std::abort();
    const uint32_t shape = link.flags & 0x0B;
    std::string target = WellFormed(fields.target);
    if (kind == kDrive || kind == kUnc || kind == kDevice)
        for (char& c : target)
            if (c == '/') c = '\\';
    // A share, \\server\share, and the rest after the separator that
    // follows it; the rest and a drive path normalised.
    const size_t shareEnd = kind == kUnc ? target.find('\\', target.find('\\', 2) + 1) : std::string::npos;
    if (kind == kDrive) {
        target = Normalise(target, 3);
        if (target[0] >= 'a') target[0] = static_cast<char>(target[0] - 'a' + 'A');  // as the volume's item
    }
    if (kind == kUnc) target = Normalise(target, shareEnd == std::string::npos ? target.size() : shareEnd);
    const char last = fields.target.empty() ? '\0' : fields.target.back();
    if (link.attributes != (last == '\\' || last == '/' ? 0x10u : 0u)) std::abort();
    switch (kind) {
    case kNone:
        if (shape != 0) std::abort();
        return 0;
    case kDrive:
        if (shape != 0x03 || link.driveType != 3) std::abort();
        break;
    case kUnc:  // the path in the block and the relative path too
        if (shape != 0x0A || link.linkInfoFlags != 0x2 || link.networkProviderType != 0x00020000 ||
            (link.flags & 0x200) == 0 || link.variableTarget != target || link.relativePath != target)
            std::abort();
        break;
    case kDevice:
        if (shape != 0x02 || link.driveType != 1) std::abort();
        break;
    case kOther:
        if (shape != 0x08) std::abort();
        break;
    }
    std::string share = target, suffix;
    if (kind == kUnc) {
        share = target.substr(0, shareEnd);
        suffix = shareEnd == std::string::npos || shareEnd + 1 >= target.size() ? "" : target.substr(shareEnd + 1);
    }
    // What a reader takes: from the items the path without its separator
    // at the end, from the LinkInfo the share and the rest.
    std::string read = kind == kUnc ? (suffix.empty() ? share : share + "\\" + suffix) : target;
    if (kind == kDrive && read.size() > 3 && read.back() == '\\') read.pop_back();
    if (LnkTarget(link) != read) std::abort();

    // The ID list of a drive path, item by item; no list for the others.
    const std::vector<LnkItem> items = kind == kDrive ? DriveItems(target) : std::vector<LnkItem>();
    if (link.items.size() != items.size()) std::abort();
    for (size_t i = 0; i < items.size(); ++i)
        if (link.items[i].type != items[i].type || link.items[i].name != items[i].name) std::abort();
    // Each file entry has its extension block, with the long name.
    for (size_t i = 2; i < items.size(); ++i)
        if (link.items[i].extensionVersion != 3 || link.items[i].longName != items[i].name) std::abort();

    // The code-page strings of the LinkInfo: the whole local path and an
    // empty suffix, or for a UNC path the share and the rest.
    if (kind != kOther) {
        if (link.localBasePath != (kind == kUnc ? "" : InCp1252(target)) ||
            link.netName != (kind == kUnc ? InCp1252(share) : "") || link.commonPathSuffix != InCp1252(suffix))
            std::abort();
    }
    return 0;
}
