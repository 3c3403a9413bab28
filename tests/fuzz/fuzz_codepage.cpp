// The conversions between the platform's strings (UTF-8) and UTF-16 on
// arbitrary input, against rules of their own:
// - MultiByteToWideChar (CP_ACP and CP_UTF8, one code page here) and back
//   with escapes, Utf16ToUtf8 or WideCharToMultiByte, gives every byte
//   back, for the paths that must reach the file system as they are; a
//   buffer too small gets nothing written, and a buffer of 0 units asks
//   for the size;
// - Utf16ToUtf8 on any UTF-16 units gives what an encoder written here
//   from the rules gives: pairs joined, an unpaired surrogate as U+FFFD
//   or, where escapes are asked for, U+DC80-U+DCFF as its byte.
// Input: a byte that picks the direction, then the string (bytes, or
// UTF-16 units low byte first).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "codepage.h"
#include "shell_api.h"
#include "well_formed_utf8.h"

namespace {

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

std::string ExpectedUtf8(const std::u16string& units, bool escapes) {
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        const uint32_t u = units[i];
        const bool high = u >= 0xD800 && u <= 0xDBFF, low = u >= 0xDC00 && u <= 0xDFFF;
        if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            AppendUtf8(&out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (escapes && u >= 0xDC80 && u <= 0xDCFF) {
            out += static_cast<char>(u - 0xDC00);
        } else {
            AppendUtf8(&out, high || low ? 0xFFFD : u);
        }
    }
    return out;
}

// The UTF-16 units of a well-formed UTF-8 string.
size_t UnitsOf(const std::string& utf8) {
    size_t units = 0;
    for (size_t i = 0; i < utf8.size();) {
        const int length = WellFormedLength(utf8, i);
        units += length == 4 ? 2 : 1;
        i += static_cast<size_t>(length);
    }
    return units;
}

void ToWide(const std::string& bytes, UINT codePage) {
    const int needed = MultiByteToWideChar(codePage, 0, bytes.c_str(), -1, nullptr, 0);
    if (WellFormed(bytes) == bytes && needed != static_cast<int>(UnitsOf(bytes)) + 1) std::abort();
    if (needed < 1 || needed > static_cast<int>(bytes.size()) + 1) std::abort();
    std::vector<WCHAR> wide(static_cast<size_t>(needed) + 1, 0x5A5A);
    // One unit short (0 units would ask for the size): nothing written.
    if (needed > 1 && MultiByteToWideChar(codePage, 0, bytes.c_str(), -1, wide.data(), needed - 1) != 0)
        std::abort();
    for (const WCHAR unit : wide)
        if (unit != 0x5A5A) std::abort();
    if (MultiByteToWideChar(codePage, 0, bytes.c_str(), -1, wide.data(), needed) != needed ||
        wide[static_cast<size_t>(needed) - 1] != 0 || wide[static_cast<size_t>(needed)] != 0x5A5A)
        std::abort();
    if (Utf16ToUtf8(wide.data(), kEscapeInvalid) != bytes) std::abort();
    std::vector<char> narrow(bytes.size() + 2, 'Z');
    const int size = static_cast<int>(bytes.size()) + 1;
    if (WideCharToMultiByte(codePage, 0, wide.data(), -1, nullptr, 0, nullptr, nullptr) != size ||
        (size > 1 && (WideCharToMultiByte(codePage, 0, wide.data(), -1, narrow.data(), size - 1, nullptr,
                                          nullptr) != 0 ||
                      narrow[0] != 'Z')) ||
        WideCharToMultiByte(codePage, 0, wide.data(), -1, narrow.data(), size, nullptr, nullptr) != size ||
        std::string(narrow.data()) != bytes || narrow[bytes.size() + 1] != 'Z')
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    if (data[0] % 2 == 0) {
        std::string bytes;
        for (size_t i = 1; i < size; ++i)
            if (data[i] != 0) bytes += static_cast<char>(data[i]);  // C strings
        ToWide(bytes, data[0] % 4 == 0 ? CP_ACP : CP_UTF8);
        return 0;
    }
    std::u16string units;
    for (size_t i = 1; i + 1 < size; i += 2) {
        const char16_t unit = static_cast<char16_t>(data[i] | data[i + 1] << 8);
        if (unit != 0) units += unit;
    }
    const bool escapes = data[0] % 4 == 1;
    if (Utf16ToUtf8(units.c_str(), escapes ? kEscapeInvalid : kReplaceInvalid) != ExpectedUtf8(units, escapes))
        std::abort();
    return 0;
}
