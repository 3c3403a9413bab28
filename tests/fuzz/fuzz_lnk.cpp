// The .lnk encoding on arbitrary field strings: every file is well formed
// (the strict reader of the tests walks it to its last byte) and reads
// back the fields that were set, in their UTF-16 form.
// Input: the four fields, separated by 0xFF bytes, then the icon index.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "codepage.h"
#include "shell_link_file.h"
#include "support/lnk_reader.h"

namespace {

// What a string is after the trip through UTF-16.
std::string Normalized(const std::string& s) {
    const std::u16string wide = Utf8ToUtf16(s.data(), s.size());
    return Utf16ToUtf8(wide.c_str());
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
    if (link.description != Normalized(fields.description) ||
        link.workingDirectory != Normalized(fields.workingDirectory) ||
        link.iconLocation != Normalized(fields.iconLocation) || link.iconIndex != fields.iconIndex)
        std::abort();
    const TargetKind kind = ClassifyTarget(fields.target);
    std::string target = Normalized(fields.target);
    if (kind == kDrivePath || kind == kUncPath)
        for (char& c : target)
            if (c == '/') c = '\\';
    if (kind != kNoTarget && LnkTarget(link) != target) std::abort();
    if (kind == kNoTarget && (link.flags & 0x0B) != 0) std::abort();
    return 0;
}
