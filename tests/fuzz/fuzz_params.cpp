// The parameter-file reader, TrimSpaces and the check of the shortcut's
// name on arbitrary bytes, against a plain model of their own: the text
// decoded as its byte order mark says (or taken as bytes), read in text
// mode and cut into lines; every field fits its buffer with its NUL; a
// line refused as too long or as invalid text is one that really is, and
// the first; the fields of a file read are the model's lines; the keys
// given are those of the lines after the fields, each with the value of
// its line; and a name is refused exactly when the table of names Windows
// cannot hold says so.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "keys.h"
#include "params.h"
#include "shell_api.h"
#include "well_formed_utf8.h"

namespace {

const int32_t kInvalid = -1;

// The characters of the file, up to the first one that is no character
// (kept as kInvalid) or its end; and whether it is Unicode text.
std::vector<int32_t> Decode(const uint8_t* data, size_t size, bool* unicode) {
    std::vector<int32_t> text;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const bool utf8 = size >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
    const bool little = size >= 2 && data[0] == 0xFF && data[1] == 0xFE;
    const bool big = size >= 2 && data[0] == 0xFE && data[1] == 0xFF;
    *unicode = utf8 || little || big;
    if (!*unicode) {
        for (size_t i = 0; i < size; ++i) text.push_back(data[i]);
    } else if (utf8) {
        for (size_t i = 3; i < size;) {
            const int length = WellFormedLength(bytes, i);
            if (length == 0) {
                text.push_back(kInvalid);
                break;
            }
            int32_t c = length == 1 ? data[i] : data[i] & (0x7F >> length);
            for (int k = 1; k < length; ++k) c = c << 6 | (data[i + k] & 0x3F);
            text.push_back(c);
            i += static_cast<size_t>(length);
        }
    } else {
        std::vector<int32_t> units;
        for (size_t i = 2; i + 1 < size; i += 2)
            units.push_back(little ? data[i] | data[i + 1] << 8 : data[i] << 8 | data[i + 1]);
        for (size_t i = 0; i < units.size(); ++i) {
            const int32_t u = units[i];
            if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
                units[i + 1] <= 0xDFFF) {
                text.push_back(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
                ++i;
            } else if (u >= 0xD800 && u <= 0xDFFF) {
                text.push_back(kInvalid);
                return text;
            } else {
                text.push_back(u);
            }
        }
        if (size % 2 != 0) text.push_back(kInvalid);
    }
    return text;
}

// Text mode: CR LF becomes LF, 0x1A ends the file; then the lines, each
// without the byte order marks where its text starts, among the spaces
// before it (U+FEFF, or in ANSI text the bytes of its UTF-8).
std::vector<std::vector<int32_t>> Lines(const std::vector<int32_t>& text, bool unicode) {
    std::vector<std::vector<int32_t>> lines(1);
    for (size_t i = 0; i < text.size() && text[i] != 0x1A; ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (text[i] == '\n')
            lines.emplace_back();
        else
            lines.back().push_back(text[i]);
    }
    const std::vector<int32_t> mark = unicode ? std::vector<int32_t>{0xFEFF} : std::vector<int32_t>{0xEF, 0xBB, 0xBF};
    for (std::vector<int32_t>& line : lines) {
        for (size_t at = 0; at < line.size();) {
            if (line.size() - at >= mark.size() && std::equal(mark.begin(), mark.end(), line.begin() + static_cast<long>(at)))
                line.erase(line.begin() + static_cast<long>(at), line.begin() + static_cast<long>(at + mark.size()));
            else if (line[at] == ' ')
                ++at;
            else
                break;
        }
    }
    return lines;
}

size_t Units(int32_t c, bool unicode) { return unicode && c > 0xFFFF ? 2 : 1; }

// The bytes of characters as the reader keeps them: UTF-8, or as they are.
std::string Stored(const std::vector<int32_t>& line, bool unicode) {
    std::string out;
    for (const int32_t c : line) {
        if (!unicode) {
            out += static_cast<char>(c);
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out.substr(0, out.find('\0'));  // a C string
}

std::string Trimmed(const std::string& s) {
    const size_t first = s.find_first_not_of(' ');
    return first == std::string::npos ? s : s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The key a line names before its first '=', in any case; -1 for none.
int KeyOfLine(const std::string& line, std::string* value) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos) return -1;
    std::string key = line.substr(0, equals);
    key = key.substr(0, key.find_last_not_of(" \t") + 1);
    key = key.substr(key.find_first_not_of(" \t") == std::string::npos ? key.size() : key.find_first_not_of(" \t"));
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    for (int k = 0; k < kKeyCount; ++k) {
        std::string name = KeyName(static_cast<Key>(k));
        for (char& c : name)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (key == name) {
            *value = Trimmed(line.substr(equals + 1));
            return k;
        }
    }
    return -1;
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

void Check(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ShortcutParams params;
    std::memset(&params, 0x55, sizeof params);
    const ParamsResult result = ReadShortcutParamsFromBytes(data, size, &params);
    Check(result.status != kParamsUnreadable);
    for (const char* field : params.field) Check(std::memchr(field, '\0', kFieldBytes + 1) != nullptr);

    bool unicode = false;
    const std::vector<int32_t> text = Decode(data, size, &unicode);
    const std::vector<std::vector<int32_t>> lines = Lines(text, unicode);
    Check(params.unicode == unicode);
    // The fields: the first line too long or holding no character ends it.
    for (size_t i = 0; i < kFieldCount; ++i) {
        const std::vector<int32_t> none;
        const std::vector<int32_t>& line = i < lines.size() ? lines[i] : none;
        size_t units = 0;
        for (const int32_t c : line) {
            if (c == kInvalid) {
                Check(result.status == kParamsInvalidText && result.line == static_cast<int>(i + 1));
                return 0;
            }
            units += Units(c, unicode);
            // A path Windows opens takes a character fewer than a name.
            if (units > (i == kName ? kFieldLength : kPathLength)) {
                Check(result.status == kParamsLineTooLong && result.line == static_cast<int>(i + 1));
                return 0;
            }
        }
        Check(Stored(line, unicode) == params.field[i]);
    }
    Check(result.line == 0 || result.line > static_cast<int>(kFieldCount));

    // The keyed lines, up to the one the reading stopped at.
    unsigned seen = 0;
    for (size_t i = kFieldCount; i < lines.size(); ++i) {
        const int number = static_cast<int>(i + 1);
        bool invalid = false;
        for (const int32_t c : lines[i]) invalid = invalid || c == kInvalid;
        if (invalid) {
            Check(result.status == kParamsInvalidText && result.line == number);
            return 0;
        }
        // The reader keeps the key, '=' and a long value of a line.
        std::vector<int32_t> kept;
        size_t units = 0;
        for (const int32_t c : lines[i]) {
            units += Units(c, unicode);
            if (units > kKeyedLineLength) break;
            kept.push_back(c);
        }
        std::string value;
        const int key = KeyOfLine(Stored(kept, unicode), &value);
        if (result.line == number) {
            Check(key == result.key);
            Check(result.status != kParamsKeyGivenTwice || (seen & 1u << key) != 0);
            return 0;
        }
        if (key < 0) continue;
        Check((seen & 1u << key) == 0);
        seen |= 1u << key;
        if (key == kArguments) Check(value == params.arguments);
        if (key == kDescription) Check(value == params.description);
        // A text no longer than its key takes: what Windows reads of a
        // description, what the link object takes of the arguments.
        size_t valueUnits = 0;
        for (const char c : value) valueUnits += (c & 0xC0) != 0x80 ? (unicode && (c & 0xF8) == 0xF0 ? 2 : 1) : 0;
        if (!unicode) valueUnits = value.size();
        if (key == kArguments) Check(valueUnits <= kLongTextLength);
        if (key == kDescription) Check(valueUnits <= kDescriptionLength);
        if (key == kIconIndex) Check(std::strtoll(value.c_str(), nullptr, 10) == params.iconIndex);
    }
    Check(result.status == kParamsRead && params.keys == seen);

    TrimFields(&params);
    for (size_t i = 0; i < kFieldCount; ++i) {
        Check(params.field[i] == Trimmed(Stored(i < lines.size() ? lines[i] : std::vector<int32_t>(), unicode)));
    }
    if (!unicode) Check(IsShortcutName(params.field[kName], CP_ACP) == NameAllowed(params.field[kName]));
    return 0;
}
