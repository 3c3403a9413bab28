#include "window_loop.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "scan.h"

namespace {

void PrintReport(FILE* report, uint64_t count, size_t windowLength,
                 uint64_t outputLength) {
    std::fprintf(report, "count = %" PRId64 "\n", static_cast<int64_t>(count));
    std::fflush(report);
    std::fprintf(report, "iStringLength = %" PRIu64 "\n", static_cast<uint64_t>(windowLength));
    std::fflush(report);
    std::fprintf(report, "oStringLength = %" PRIu64 "\n", outputLength);
    std::fflush(report);
}

// The kernel copies between its page cache and a buffer fastest when both
// share their alignment within a cache line.
const size_t kAlign = 64;

unsigned char* Aligned(unsigned char* block) {
    return block + (kAlign - reinterpret_cast<uintptr_t>(block) % kAlign) % kAlign;
}

// Reads until `buffer` holds `want` bytes or the input ends.
bool Fill(FileHandle input, unsigned char* buffer, size_t want, size_t* have) {
    while (*have < want) {
        const int64_t got = ReadSome(input, buffer + *have, want - *have);
        if (got < 0) return false;
        if (got == 0) break;
        *have += static_cast<size_t>(got);
    }
    return true;
}

}  // namespace

WindowResult ProcessWindows(FileHandle input, FileHandle output,
                            const char* oldString, const char* newString,
                            FILE* report, size_t windowSize) {
    const size_t length = std::strlen(oldString);
    const size_t replacementLength = std::strlen(newString);
    // A window must hold one whole occurrence; on the platforms built for,
    // a command-line argument is far shorter than a window anyway.
    if (windowSize < length) windowSize = length;
    const size_t overlap = length - 1;

    // A full window with one more byte read ahead, to tell whether the
    // input goes on. The buffers are kept across windows so their pages
    // are touched once, and each holds its bytes at their file offset's
    // alignment.
    unsigned char* inBlock = static_cast<unsigned char*>(std::malloc(windowSize + length + 2 * kAlign));
    unsigned char* outBlock = nullptr;
    size_t outCapacity = 0;
    if (inBlock == nullptr) return kNoMemory;
    unsigned char* const in = Aligned(inBlock);

    WindowResult result = kWindowsDone;
    uint64_t windowOffset = 0;  // where the window starts in the input
    uint64_t written = 0;       // bytes of output so far
    unsigned char* data = in;   // the window's first byte
    size_t have = 0;            // bytes in the buffer
    size_t carried = 0;         // of them, those the previous window held too
    size_t start = 0;           // where the walk resumes in this window
    for (uint64_t count = 1;; ++count) {
        if (!Fill(input, data, carried + windowSize + 1, &have)) {
            result = kReadFailed;
            break;
        }
        // A window takes windowSize bytes when at least that many new bytes
        // remain (then another window follows, except when nothing at all is
        // left after it); otherwise it takes all the rest.
        const size_t fresh = have - carried;
        const bool last = fresh < windowSize || (carried == 0 && fresh == windowSize);
        const size_t n = fresh < windowSize ? have : windowSize;

        size_t stop = 0;
        size_t* stopAt = last ? nullptr : &stop;
        const unsigned char* window = data + start;
        const uint64_t outLength = CountResultLength(n - start, window, oldString,
                                                     newString, stopAt);
        const size_t consumed = last ? n - start : stop;
        // With no occurrence the window's bytes go out as they are; a
        // replacement of another length tells that from the count alone.
        const bool unchanged = outLength == consumed && replacementLength != length;
        const unsigned char* bytes = window;
        if (!unchanged) {
            if (outBlock == nullptr || outLength > outCapacity) {
                std::free(outBlock);
                outBlock = outLength <= SIZE_MAX - 2 * kAlign
                               ? static_cast<unsigned char*>(std::malloc(outLength + 2 * kAlign))
                               : nullptr;
                outCapacity = outBlock != nullptr ? outLength : 0;
                if (outBlock == nullptr) {
                    result = kNoMemory;
                    break;
                }
            }
            unsigned char* out = Aligned(outBlock) + written % kAlign;
            ReplaceOccurrences(n - start, window, out, oldString, newString, stopAt);
            bytes = out;
        }
        PrintReport(report, count, n, outLength);
        if (!WriteAll(output, bytes, outLength)) {
            result = kWriteFailed;
            break;
        }
        written += outLength;
        if (last) break;

        // The next window starts `overlap` bytes before this one ends; the
        // bytes read ahead follow them.
        const size_t next = n - overlap;
        start = start + stop - next;
        have -= next;
        windowOffset += next;
        unsigned char* moved = in + windowOffset % kAlign;
        std::memmove(moved, data + next, have);
        data = moved;
        carried = overlap;
    }
    std::free(outBlock);
    std::free(inBlock);
    return result;
}
