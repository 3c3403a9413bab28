// A text in UTF-16, as Windows PowerShell 5.1 writes it (with its mark),
// for the tests' parameter files.
#pragma once

#include <cstdint>
#include <string>

#include "support/code_page_1252.h"

// Well-formed UTF-8 in UTF-16, little-endian or big-endian, with the byte
// order mark or without.
inline std::string Utf16(const std::string& utf8, bool little = true, bool mark = true) {
    std::string out;
    auto unit = [&out, little](uint32_t u) {
        const char low = static_cast<char>(u & 0xFF), high = static_cast<char>(u >> 8);
        out += little ? std::string{low, high} : std::string{high, low};
    };
    if (mark) unit(0xFEFF);
    for (uint32_t c : CodePoints(utf8)) {
        if (c < 0x10000) {
            unit(c);
        } else {
            c -= 0x10000;
            unit(0xD800 + (c >> 10));
            unit(0xDC00 + (c & 0x3FF));
        }
    }
    return out;
}
