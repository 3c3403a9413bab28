// The .lnk encoding on arbitrary field strings: every file is well formed
// (the strict reader of the tests walks it to its last byte), holds the
// structures its target's kind calls for, and reads back the fields that
// were set. What to expect comes from rules of its own here: a UTF-8
// decoder driven by the table of well-formed byte sequences, and the kinds
// of target as patterns.
// Input: the four fields, separated by 0xFF bytes, then the icon index.
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "shell_link_file.h"
#include "support/lnk_reader.h"

namespace {

// The well-formed UTF-8 sequences: the range of each byte, by lead byte.
struct Sequence {
    unsigned char lead[2];
    unsigned char rest[3][2];
    int length;
};
const Sequence kSequences[] = {
    {{0x00, 0x7F}, {}, 1},
    {{0xC2, 0xDF}, {{0x80, 0xBF}}, 2},
    {{0xE0, 0xE0}, {{0xA0, 0xBF}, {0x80, 0xBF}}, 3},
    {{0xE1, 0xEC}, {{0x80, 0xBF}, {0x80, 0xBF}}, 3},
    {{0xED, 0xED}, {{0x80, 0x9F}, {0x80, 0xBF}}, 3},
    {{0xEE, 0xEF}, {{0x80, 0xBF}, {0x80, 0xBF}}, 3},
    {{0xF0, 0xF0}, {{0x90, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}}, 4},
    {{0xF1, 0xF3}, {{0x80, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}}, 4},
    {{0xF4, 0xF4}, {{0x80, 0x8F}, {0x80, 0xBF}, {0x80, 0xBF}}, 4},
};

// The string as the file must hold it: each well-formed sequence kept,
// each byte that begins none replaced by U+FFFD.
std::string WellFormed(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
        int taken = 0;
        for (const Sequence& seq : kSequences) {
            if (byte(0) < seq.lead[0] || byte(0) > seq.lead[1] || i + seq.length > s.size()) continue;
            bool whole = true;
            for (int k = 1; k < seq.length; ++k)
                whole = whole && byte(k) >= seq.rest[k - 1][0] && byte(k) <= seq.rest[k - 1][1];
            if (whole) taken = seq.length;
        }
        if (taken == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(s, i, static_cast<size_t>(taken));
            i += static_cast<size_t>(taken);
        }
    }
    return out;
}

enum Kind { kNone, kDrive, kUnc, kDevice, kOther };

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
        if (data[i] == 0xFF && parts.size() < 5)
            parts.emplace_back();
        else if (data[i] != 0)  // fields are C strings
            parts.back() += static_cast<char>(data[i]);
    }
    parts.resize(5);
    ShellLinkFields fields;
    fields.target = parts[0].substr(0, 1024);
    fields.description = parts[1].substr(0, 1024);
    fields.workingDirectory = parts[2].substr(0, 1024);
    fields.iconLocation = parts[3].substr(0, 1024);
    fields.iconIndex = parts[4].empty() ? 0 : static_cast<signed char>(parts[4][0]);

    const std::vector<unsigned char> bytes = EncodeShellLink(fields);
    const LnkFile link = ReadLnk(std::string(bytes.begin(), bytes.end()));
    if (!link.error.empty()) std::abort();
    if (link.description != WellFormed(fields.description) ||
        link.workingDirectory != WellFormed(fields.workingDirectory) ||
        link.iconLocation != WellFormed(fields.iconLocation) || link.iconIndex != fields.iconIndex)
        std::abort();

    // The structures of each kind: a drive path has an IDList (0x01) and a
    // LinkInfo (0x02) on a fixed drive, a UNC path a LinkInfo on a remote
    // one, a device path a LinkInfo on no root directory, any other a
    // RELATIVE_PATH (0x08); all but the last with '/' written as '\'.
    const Kind kind = KindOf(fields.target);
    const uint32_t shape = link.flags & 0x0B;
    std::string target = WellFormed(fields.target);
    if (kind == kDrive || kind == kUnc || kind == kDevice)
        for (char& c : target)
            if (c == '/') c = '\\';
    switch (kind) {
    case kNone:
        if (shape != 0) std::abort();
        return 0;
    case kDrive:
        if (shape != 0x03 || link.driveType != 3) std::abort();
        break;
    case kUnc:
        if (shape != 0x02 || link.driveType != 4) std::abort();
        break;
    case kDevice:
        if (shape != 0x02 || link.driveType != 1) std::abort();
        break;
    case kOther:
        if (shape != 0x08) std::abort();
        break;
    }
    if (LnkTarget(link) != target) std::abort();
    return 0;
}
