// Code page 1252 as Windows converts to and from it, written out for the
// tests from the code page's published table, apart from the program's
// own: the bytes 0x00-0x7F and 0xA0-0xFF are the characters of the same
// number; those of 0x80-0x9F follow. The five bytes the code page leaves
// unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the control
// characters of the same number, as in Windows' own conversion.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

const uint32_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};

// The characters of a well-formed UTF-8 string.
inline std::vector<uint32_t> CodePoints(const std::string& utf8) {
    std::vector<uint32_t> characters;
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        uint32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) c = c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += static_cast<size_t>(length);
        characters.push_back(c);
    }
    return characters;
}

// A well-formed UTF-8 string in code page 1252, '?' for what it cannot hold.
inline std::string InCp1252(const std::string& utf8) {
    std::string out;
    for (const uint32_t c : CodePoints(utf8)) {
        char byte = '?';
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) byte = static_cast<char>(c);
        for (int k = 0; k < 32; ++k)
            if (kCp1252High[k] == c) byte = static_cast<char>(0x80 + k);
        out += byte;
    }
    return out;
}
