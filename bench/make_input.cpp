// Writes a benchmark input to standard output:
//   make_input text|crlf|tokens|rare|alternating|same|text16|crlf16 SIZE
// text16 and crlf16 are the lines of text and crlf as UTF-16LE with its
// mark, SIZE bytes in all.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "workloads.h"

// ASCII text as UTF-16LE, `size` bytes, after the mark where `first`.
static std::string Utf16Le(const std::string& text, bool first, size_t size) {
    std::string out = first ? "\xFF\xFE" : "";
    for (size_t i = 0; out.size() + 2 <= size && i < text.size(); ++i) {
        out += text[i];
        out += '\0';
    }
    return out;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_input text|crlf|tokens|rare|alternating|same|text16|crlf16 SIZE\n");
        return 1;
    }
    const unsigned long long size = std::strtoull(argv[2], nullptr, 10);
    // Chunks of 16 MiB with their own seeds, so any size streams out.
    const size_t chunk = 16u << 20;
    for (unsigned long long done = 0, seed = 1; done < size; done += chunk, ++seed) {
        const size_t n = size - done < chunk ? static_cast<size_t>(size - done) : chunk;
        std::string part;
        if (std::strcmp(argv[1], "text") == 0)
            part = TextLines(n, seed);
        else if (std::strcmp(argv[1], "crlf") == 0)
            part = CrLfLines(n, seed);
        else if (std::strcmp(argv[1], "tokens") == 0)
            part = SparseTokens(n, seed);
        else if (std::strcmp(argv[1], "rare") == 0)
            part = RareTokens(n, seed);
        else if (std::strcmp(argv[1], "alternating") == 0)
            part = Alternating(n);
        else if (std::strcmp(argv[1], "same") == 0)
            part = SameByte(n);
        else if (std::strcmp(argv[1], "text16") == 0 || std::strcmp(argv[1], "crlf16") == 0)
            part = Utf16Le(argv[1][0] == 't' ? TextLines(n / 2, seed) : CrLfLines(n / 2, seed), done == 0, n);
        else
            return 1;
        if (std::fwrite(part.data(), 1, part.size(), stdout) != part.size()) return 1;
    }
    return 0;
}
