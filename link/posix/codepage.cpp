#include "codepage.h"

#include <cstring>

#include "shell_api.h"
#include "upper_case.h"
#include "utf8.h"

namespace {

const uint32_t kEscapeBase = 0xDC00;  // the escape of byte b is kEscapeBase + b

// Characters of Windows-1252 in 0x80-0x9F. The five bytes the code page
// leaves unassigned stand for the control characters of their own number,
// as Windows converts them.
const char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

void AppendUtf16(std::u16string* out, uint32_t c) {
    if (c < 0x10000) {
        out->push_back(static_cast<char16_t>(c));
    } else {
        c -= 0x10000;
        out->push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out->push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
}

}  // namespace

std::u16string Utf8ToUtf16(const char* text, size_t size, InvalidBytes invalid) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    std::u16string out;
    for (size_t i = 0; i < size;) {
        size_t used;
        uint32_t c = DecodeUtf8(bytes + i, size - i, &used);
        // A byte that decodes to nothing takes one byte; U+FFFD itself, three.
        if (invalid == kEscapeInvalid && c == kReplacementCharacter && used == 1) c = kEscapeBase + bytes[i];
        AppendUtf16(&out, c);
        i += used;
    }
    return out;
}

std::string Utf16ToUtf8(const char16_t* text, InvalidBytes invalid) {
    std::string out;
    for (size_t i = 0; text[i] != 0; ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (invalid == kEscapeInvalid && c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF) {
            out += static_cast<char>(c - kEscapeBase);
            continue;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacementCharacter;
        }
        char bytes[4];
        out.append(bytes, EncodeUtf8(c, bytes));
    }
    return out;
}

std::string Utf8ToWindows1252(const char* text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    const size_t size = std::strlen(text);
    std::string out;
    for (size_t i = 0; i < size;) {
        size_t used;
        const uint32_t c = DecodeUtf8(bytes + i, size - i, &used);
        i += used;
        char byte = '?';
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            byte = static_cast<char>(c);
        } else {
            for (int k = 0; k < 32; ++k)
                if (kWindows1252High[k] == c)
                    byte = static_cast<char>(0x80 + k);
        }
        out += byte;
    }
    return out;
}

std::string Windows1252ToUtf8(const char* text, size_t size) {
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const uint32_t c = byte >= 0x80 && byte <= 0x9F ? kWindows1252High[byte - 0x80] : byte;
        char bytes[4];
        out.append(bytes, EncodeUtf8(c, bytes));
    }
    return out;
}

bool IsAscii(const char* text) {
    for (; *text != '\0'; ++text)
        if (static_cast<unsigned char>(*text) >= 0x80) return false;
    return true;
}

int MultiByteToWideChar(UINT codePage, DWORD, LPCSTR text, int textLength, WCHAR* wide,
                        int wideLength) {
    if ((codePage != CP_ACP && codePage != CP_UTF8) || text == nullptr || textLength == 0 ||
        wideLength < 0)
        return 0;
    // With a length of -1 the text runs to its NUL, which is converted too.
    const size_t size = textLength < 0 ? std::strlen(text) + 1 : static_cast<size_t>(textLength);
    // The ANSI code page's strings may name files in any bytes: those that
    // are not UTF-8 come through as escapes, so that Save finds the file.
    const std::u16string converted = Utf8ToUtf16(text, size, kEscapeInvalid);
    const int needed = static_cast<int>(converted.size());
    if (wideLength == 0) return needed;
    if (needed > wideLength) return 0;  // too small: nothing is written
    std::memcpy(wide, converted.data(), converted.size() * sizeof(WCHAR));
    return needed;
}

// UTF-8 holds every character: no default character, and no nearest one,
// is ever needed, whatever the flags ask.
int WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR wide, int wideLength, LPSTR text, int textLength,
                        LPCSTR defaultChar, BOOL* usedDefault) {
    if ((codePage != CP_ACP && codePage != CP_UTF8) || wide == nullptr || wideLength == 0 || wideLength < -1 ||
        textLength < 0 || defaultChar != nullptr)
        return 0;
    if (usedDefault != nullptr) *usedDefault = FALSE;
    // With a length of -1 the text runs to its NUL, which is converted too;
    // with a length, those units alone, a NUL among them too.
    const std::u16string units = wideLength < 0 ? std::u16string(wide) + char16_t(0)
                                                : std::u16string(wide, static_cast<size_t>(wideLength));
    std::string converted;
    for (size_t begin = 0; begin < units.size();) {
        size_t end = units.find(char16_t(0), begin);
        if (end == std::u16string::npos) end = units.size();
        converted += Utf16ToUtf8(units.substr(begin, end - begin).c_str(), kEscapeInvalid);
        if (end < units.size()) converted += '\0';
        begin = end + 1;
    }
    const int needed = static_cast<int>(converted.size());
    if (textLength == 0) return needed;
    if (needed > textLength) return 0;  // too small: nothing is written
    std::memcpy(text, converted.data(), converted.size());
    return needed;
}

namespace {

size_t Length(LPCWCH text, int count) {
    if (count >= 0) return static_cast<size_t>(count);
    size_t length = 0;
    while (text[length] != 0) ++length;
    return length;
}

}  // namespace

int CompareStringOrdinal(LPCWCH a, int aCount, LPCWCH b, int bCount, BOOL ignoreCase) {
    if (a == nullptr || b == nullptr) return 0;
    const size_t aLength = Length(a, aCount), bLength = Length(b, bCount);
    for (size_t i = 0; i < aLength && i < bLength; ++i) {
        const char16_t x = ignoreCase ? UpperCaseUnit(a[i]) : a[i], y = ignoreCase ? UpperCaseUnit(b[i]) : b[i];
        if (x != y) return x < y ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
    }
    return aLength == bLength ? CSTR_EQUAL : aLength < bLength ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
}
