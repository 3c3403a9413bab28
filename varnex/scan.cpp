#include "scan.h"

#include <cstring>

namespace {

// Walks from *pos to the next occurrence. Returns true when one starts at
// *pos. Returns false when the walk has reached a position where fewer than
// `length` bytes remain, and leaves that position in *pos.
inline bool FindOccurrence(const unsigned char* window, size_t n,
                           const unsigned char* pattern, size_t length,
                           size_t* pos) {
    size_t i = *pos;
    if (n < length) return false;
    const size_t last = n - length;  // the last position that can start an attempt
    const unsigned char first = pattern[0];
    while (i <= last) {
        if (window[i] != first) {
            // Every byte up to the next copy of the first byte fails its
            // attempt at once and passes unchanged.
            const void* hit = std::memchr(window + i + 1, first, last - i);
            if (hit == nullptr) {
                i = last + 1;
                break;
            }
            i = static_cast<size_t>(static_cast<const unsigned char*>(hit) - window);
        }
        size_t j = 1;
        while (j < length && window[i + j] == pattern[j]) ++j;
        if (j == length) {
            *pos = i;
            return true;
        }
        i += j + 1;  // the matched bytes and the mismatching one are passed
    }
    *pos = i;
    return false;
}

inline unsigned char* Append(unsigned char* out, const void* bytes, size_t count) {
    if (count != 0) std::memcpy(out, bytes, count);
    return out + count;
}

}  // namespace

uint64_t CountResultLength(size_t n, const unsigned char* window,
                           const char* oldString, const char* newString,
                           size_t* stop) {
    const auto* pattern = reinterpret_cast<const unsigned char*>(oldString);
    const size_t length = std::strlen(oldString);
    const size_t replacementLength = std::strlen(newString);
    uint64_t found = 0;
    size_t pos = 0;
    while (FindOccurrence(window, n, pattern, length, &pos)) {
        ++found;
        pos += length;
    }
    const size_t consumed = stop != nullptr ? pos : n;
    if (stop != nullptr) *stop = pos;
    return consumed - found * length + found * replacementLength;
}

uint64_t ReplaceOccurrences(size_t n, const unsigned char* window,
                            unsigned char* out, const char* oldString,
                            const char* newString, size_t* stop) {
    const auto* pattern = reinterpret_cast<const unsigned char*>(oldString);
    const size_t length = std::strlen(oldString);
    const size_t replacementLength = std::strlen(newString);
    unsigned char* end = out;
    size_t run = 0;  // start of the bytes that pass unchanged
    size_t pos = 0;
    while (FindOccurrence(window, n, pattern, length, &pos)) {
        end = Append(end, window + run, pos - run);
        end = Append(end, newString, replacementLength);
        pos += length;
        run = pos;
    }
    const size_t consumed = stop != nullptr ? pos : n;
    if (stop != nullptr) *stop = pos;
    end = Append(end, window + run, consumed - run);
    return static_cast<uint64_t>(end - out);
}
