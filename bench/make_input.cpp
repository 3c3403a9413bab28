// Writes a benchmark input to standard output:
//   make_input text|crlf|tokens|alternating|same SIZE
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "workloads.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_input text|crlf|tokens|alternating|same SIZE\n");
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
        else if (std::strcmp(argv[1], "alternating") == 0)
            part = Alternating(n);
        else if (std::strcmp(argv[1], "same") == 0)
            part = SameByte(n);
        else
            return 1;
        if (std::fwrite(part.data(), 1, part.size(), stdout) != part.size()) return 1;
    }
    return 0;
}
