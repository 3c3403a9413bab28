// The parameter-file reader, TrimSpaces and the check of the shortcut's
// name on arbitrary bytes: every field fits 260 bytes with its NUL, a
// refused line is one that really holds more than 260 bytes, an accepted
// file gives the fields of a plain model of text-mode reading, and a name
// is refused exactly when the table of names Windows cannot hold says so.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "params.h"

namespace {

// Text mode, the simple way: CR LF becomes LF, 0x1A ends the file.
std::vector<std::string> ModelLines(const uint8_t* data, size_t size) {
    std::string text;
    for (size_t i = 0; i < size && data[i] != 0x1A; ++i) {
        if (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n') continue;
        text += static_cast<char>(data[i]);
    }
    std::vector<std::string> lines;
    size_t begin = 0;
    while (lines.size() < kFieldCount && begin < text.size()) {
        const size_t end = text.find('\n', begin);
        lines.push_back(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        begin = end == std::string::npos ? text.size() : end + 1;
    }
    while (lines.size() < kFieldCount) lines.emplace_back();
    return lines;
}

// The names Windows cannot hold as a file name, as a table: the device
// names, alone or before a dot (with spaces before it), in any case, and
// the characters no file name may hold. The ANSI code page here is UTF-8.
bool NameAllowed(const std::string& name) {
    static const std::string devices[] = {
        "CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$",
        "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9",
        "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9",
        // with the superscripts 1, 2 and 3, in UTF-8
        "COM\xC2\xB9", "COM\xC2\xB2", "COM\xC2\xB3", "LPT\xC2\xB9", "LPT\xC2\xB2", "LPT\xC2\xB3"};
    static const std::string forbidden = "\\/<>:\"|?*";
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 32 || forbidden.find(c) != std::string::npos) return false;
    std::string base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (char& c : base)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (const std::string& device : devices)
        if (base == device) return false;
    return true;
}

void CheckField(const char* field) {
    if (std::memchr(field, '\0', kFieldLength + 1) == nullptr) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // What the program reads: at most kParamsBytes of the file.
    const size_t used = size < kParamsBytes ? size : kParamsBytes;
    ShortcutParams params;
    std::memset(&params, 0x55, sizeof params);
    const int bad = ReadShortcutParams(data, used, &params);
    const std::vector<std::string> lines = ModelLines(data, size);
    if (bad != 0) {
        if (bad < 1 || bad > static_cast<int>(kFieldCount) || lines[bad - 1].size() <= kFieldLength) std::abort();
        for (int i = 0; i < bad - 1; ++i)
            if (lines[i].size() > kFieldLength) std::abort();
        return 0;
    }
    for (size_t i = 0; i < kFieldCount; ++i) {
        char* const field = params.field[i];
        CheckField(field);
        // The field is the line up to its first NUL.
        if (lines[i].size() > kFieldLength || std::strcmp(field, lines[i].c_str()) != 0) std::abort();
        const std::string before = field;
        TrimSpaces(field);
        CheckField(field);
        const std::string after = field;
        const size_t first = before.find_first_not_of(' ');
        const std::string expected =
            first == std::string::npos ? before
                                       : before.substr(first, before.find_last_not_of(' ') - first + 1);
        if (after != expected) std::abort();
    }
    if (IsShortcutName(params.field[kName]) != NameAllowed(params.field[kName])) std::abort();
    return 0;
}
