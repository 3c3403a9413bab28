// What the fuzz targets expect of a string converted from UTF-8, from a
// rule of their own: the table of well-formed byte sequences.
#pragma once

#include <string>

// The well-formed UTF-8 sequences: the range of each byte, by lead byte.
struct Utf8Sequence {
    unsigned char lead[2];
    unsigned char rest[3][2];
    int length;
};
const Utf8Sequence kUtf8Sequences[] = {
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

// The length of the well-formed sequence at s[i], or 0 when none begins there.
inline int WellFormedLength(const std::string& s, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
    for (const Utf8Sequence& seq : kUtf8Sequences) {
        if (byte(0) < seq.lead[0] || byte(0) > seq.lead[1] || i + seq.length > s.size()) continue;
        bool whole = true;
        for (int k = 1; k < seq.length; ++k)
            whole = whole && byte(k) >= seq.rest[k - 1][0] && byte(k) <= seq.rest[k - 1][1];
        if (whole) return seq.length;
    }
    return 0;
}

// The string with each well-formed sequence kept and each byte that
// begins none replaced by U+FFFD.
inline std::string WellFormed(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        const int taken = WellFormedLength(s, i);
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
