// Deterministic inputs for the benchmarks: the same bytes on every run.
#pragma once

#include <cstdint>
#include <string>

// A small generator of our own, so the inputs do not depend on the
// standard library's.
inline uint64_t NextRandom(uint64_t* state) {
    *state = *state * 6364136223846793005ull + 1442695040888963407ull;
    return *state >> 33;
}

// Ordinary text: lines of 20 to 120 bytes of lower-case words, LF ended.
inline std::string TextLines(size_t size, uint64_t seed = 1) {
    static const char* const words[] = {"the", "quick", "brown", "fox", "jumps", "over", "a",
                                        "lazy", "dog", "while", "tools", "copy", "files", "byte",
                                        "for", "scripts", "run", "them", "at", "night", "window"};
    std::string text;
    text.reserve(size + 128);
    while (text.size() < size) {
        const size_t length = 20 + NextRandom(&seed) % 101;
        std::string line;
        while (line.size() < length) {
            if (!line.empty()) line += ' ';
            line += words[NextRandom(&seed) % (sizeof words / sizeof *words)];
        }
        line.resize(length);
        if (line.back() == ' ') line.back() = 'x';
        text += line;
        text += '\n';
    }
    text.resize(size);
    if (!text.empty()) text.back() = '\n';  // whole lines, as tools that work by line expect
    return text;
}

// The same text with CR LF line ends, as it comes from Windows.
inline std::string CrLfLines(size_t size, uint64_t seed = 3) {
    const std::string text = TextLines(size, seed);
    std::string out;
    out.reserve(size + size / 32);
    for (const char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    out.resize(size);
    if (size >= 2) out.replace(size - 2, 2, "\r\n");
    return out;
}

// Text with the 4-byte reference "$ref" about once every 200 bytes.
inline std::string SparseTokens(size_t size, uint64_t seed = 2) {
    std::string text = TextLines(size, seed);
    for (size_t at = NextRandom(&seed) % 200; at + 4 <= size; at += 100 + NextRandom(&seed) % 201)
        text.replace(at, 4, "$ref");
    return text;
}

// Text with "$ref" about once every 8 KiB, as in a template with few
// references: the windows are written as pieces of the input.
inline std::string RareTokens(size_t size, uint64_t seed = 4) {
    std::string text = TextLines(size, seed);
    for (size_t at = NextRandom(&seed) % 8192; at + 4 <= size; at += 4096 + NextRandom(&seed) % 8193)
        text.replace(at, 4, "$ref");
    return text;
}

// The scan's worst case: every other byte is the search string's first
// byte, and every attempt fails on the next one.
inline std::string Alternating(size_t size) {
    std::string text(size, 'X');
    for (size_t i = 0; i < size; i += 2) text[i] = 'a';
    return text;
}

// The other worst case: every byte starts an attempt that fails on the
// next one, which is the same byte again.
inline std::string SameByte(size_t size) { return std::string(size, 'a'); }
