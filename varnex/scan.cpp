#include "scan.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VARNEX_SSE2 1
#endif
#if defined(_MSC_VER)
#include <intrin.h>
#endif

namespace {

const size_t kShortestRun = 56;

// The walk is the same for both passes; what differs is only whether the
// bytes between occurrences are copied. Two shapes are common enough to
// deserve their own code: one-byte search strings (LF to CR LF), where
// every copy of the byte is an occurrence, and longer strings, where the
// walk skips to the next copy of the first byte with memchr.

inline unsigned LowestBit(unsigned mask) {
#if defined(_MSC_VER)
    unsigned long index;
    _BitScanForward(&index, mask);
    return index;
#else
    return static_cast<unsigned>(__builtin_ctz(mask));
#endif
}

inline unsigned LowestBit64(uint64_t mask) {
#if defined(_MSC_VER)
    unsigned long index;
    _BitScanForward64(&index, mask);
    return index;
#else
    return static_cast<unsigned>(__builtin_ctzll(mask));
#endif
}

#if VARNEX_SSE2
// Counts the bytes from *at on, 16 at a time while 16 remain before n,
// that `hits` (the 16 bytes from a position, 0xFF for each that counts)
// finds; leaves in *at where the blocks ended.
template <typename Hits>
size_t CountBlocks(size_t n, size_t* at, Hits hits) {
    const __m128i zero = _mm_setzero_si128();
    size_t found = 0, i = *at;
    while (n - i >= 16) {
        // Up to 255 blocks in 8-bit lanes before they are summed.
        __m128i lanes = zero;
        for (size_t blocks = 0; blocks < 255 && n - i >= 16; ++blocks, i += 16) lanes = _mm_sub_epi8(lanes, hits(i));
        const __m128i sums = _mm_sad_epu8(lanes, zero);
        found += static_cast<size_t>(_mm_extract_epi16(sums, 0) + _mm_extract_epi16(sums, 4));
    }
    *at = i;
    return found;
}

inline __m128i Load(const unsigned char* bytes) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)); }
#endif

size_t CountByte(const unsigned char* window, size_t n, unsigned char byte) {
    size_t found = 0, i = 0;
#if VARNEX_SSE2
    const __m128i needle = _mm_set1_epi8(static_cast<char>(byte));
    found = CountBlocks(n, &i, [window, needle](size_t at) { return _mm_cmpeq_epi8(Load(window + at), needle); });
#endif
    for (; i < n; ++i) found += window[i] == byte;
    return found;
}

// Where a one-byte occurrence is: at each copy of a byte, or (for LF to
// CR LF) at each LF that no CR comes before, where the byte before the
// first is readable. Mask gives one bit for each of the 16 bytes `v` at
// `at`, At tells one byte.
struct CopiesOf {
    unsigned char byte;
#if VARNEX_SSE2
    __m128i needle = _mm_set1_epi8(static_cast<char>(byte));
    unsigned Mask(const unsigned char*, __m128i v) const {
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, needle)));
    }
#endif
    bool At(const unsigned char* at) const { return *at == byte; }
};

struct LfWithoutCr {
#if VARNEX_SSE2
    __m128i lf = _mm_set1_epi8('\n');
    __m128i cr = _mm_set1_epi8('\r');
    unsigned Mask(const unsigned char* at, __m128i v) const {
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at - 1)), cr), _mm_cmpeq_epi8(v, lf))));
    }
#endif
    bool At(const unsigned char* at) const { return at[0] == '\n' && at[-1] != '\r'; }
};

// One-byte occurrences and a replacement of at least one byte: the output
// is never shorter than what is left of the input, so a whole block of 16
// input bytes may be stored ahead and the replacement written over its
// tail.
// `Fixed` is the replacement's length when known at compile time (the
// common CR LF and one-byte cases), 0 otherwise.
template <size_t Fixed, typename Occurrence>
unsigned char* ReplaceByte(const unsigned char* window, size_t n, const Occurrence& occurrence,
                           const char* replacement, size_t replacementLength, unsigned char* out) {
    if (Fixed != 0) replacementLength = Fixed;
    size_t i = 0;
#if VARNEX_SSE2
    // Each block is stored whole; after each occurrence in it, the
    // replacement goes over the byte and the 16 input bytes that follow are
    // stored again, shifted by the replacement, so the occurrences of a
    // block do not wait for each other. With a replacement of known length
    // the first occurrence takes no branch: in a block without one it is
    // taken to be the byte after the block, and what that stores past the
    // block is stored over by the blocks that follow.
    while (Fixed != 0 && n - i >= 33) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window + i));
        unsigned mask = occurrence.Mask(window + i, v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
        unsigned at = LowestBit(mask | 0x10000u);
        std::memcpy(out + at, replacement, Fixed);
        out += mask != 0 ? Fixed - 1 : 0;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at + 1),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(window + i + at + 1)));
        for (mask &= mask - 1; mask != 0; mask &= mask - 1) {
            at = LowestBit(mask);
            std::memcpy(out + at, replacement, Fixed);
            out += Fixed - 1;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at + 1),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(window + i + at + 1)));
        }
        out += 16;
        i += 16;
    }
    while (n - i >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window + i));
        const unsigned mask = occurrence.Mask(window + i, v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
        if (mask == 0) {
            out += 16;
            i += 16;
            continue;
        }
        const unsigned at = LowestBit(mask);
        out += at;
        std::memcpy(out, replacement, replacementLength);
        out += replacementLength;
        i += at + 1;
    }
#endif
    for (; i < n; ++i) {
        if (occurrence.At(window + i)) {
            std::memcpy(out, replacement, replacementLength);
            out += replacementLength;
        } else {
            *out++ = window[i];
        }
    }
    return out;
}

#if VARNEX_SSE2
// Bit k tells whether bytes[k] is `byte`, for 64 bytes.
inline uint64_t Matches64(const unsigned char* bytes, __m128i byte) {
    uint64_t mask = 0;
    for (int block = 0; block < 4; ++block) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * block));
        mask |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, byte))))
                << (16 * block);
    }
    return mask;
}

// Of 64 positions whose first is where an attempt starts, those where an
// attempt starts as long as none gets past its second byte: a position
// that holds the first byte takes the next one with it (its attempt fails
// there, or is a whole occurrence of two bytes), any other only itself. In
// a run of first bytes that begins where an attempt starts, attempts thus
// start at every other position, and after the run when its length is
// even. `first` has a bit for each first byte.
inline uint64_t AttemptStarts(uint64_t first) {
    const uint64_t even = 0x5555555555555555ull;  // even positions, from the chunk's start
    const uint64_t runStarts = first & ~(first << 1);
    // Adding a run's lowest bit clears the run: this leaves the runs that
    // begin at odd positions, and a bit past each one that begins at even.
    const uint64_t evenRuns = first & ~(first + (runStarts & even));
    const uint64_t oddRuns = first & ~evenRuns;
    // Taken along: the positions after an attempt in a run, that is after
    // each even offset from the run's start.
    const uint64_t taken = ((evenRuns << 1) & ~even) | ((oddRuns << 1) & even);
    return ~taken;
}

// From `i`, where an attempt starts, 64 positions at a time while an
// attempt may start at each of them: skips the attempts that fail by the
// second byte, found from bit masks. Returns where an attempt starts that
// gets past its second byte, or where the first byte is rare (a chunk
// without one) or the end is near. Only a bit passes from one chunk to the
// next, so the loads of a chunk need not wait for the one before.
inline size_t SkipShortAttempts(const unsigned char* window, size_t i, size_t last,
                                __m128i first, __m128i second) {
    uint64_t taken = 0;  // 1 when the chunk's first byte is the second of an attempt
    while (i <= last && last - i >= 63) {
        uint64_t firsts = Matches64(window + i, first);
        if (firsts == 0) break;
        firsts &= ~taken;  // a byte taken along starts no attempt
        const uint64_t starts = AttemptStarts(firsts) & ~taken;
        const uint64_t deep = starts & firsts & Matches64(window + i + 1, second);
        if (deep != 0) return i + LowestBit64(deep);
        taken = (starts & firsts) >> 63;
        i += 64;
    }
    return i + taken;
}
#endif

// Counts the copies of `byte` and records where each one is, while the
// record has room for all that a chunk of 64 may hold; from where it has
// not, the rest is only counted and the record is incomplete.
size_t CountAndRecordByte(const unsigned char* window, size_t n, unsigned char byte,
                          OccurrenceRecord* record, size_t most) {
    uint32_t* const offsets = record->offsets;
    size_t found = 0, i = 0;
#if VARNEX_SSE2
    const __m128i needle = _mm_set1_epi8(static_cast<char>(byte));
#endif
    for (; n - i >= 64 && found + 64 <= most; i += 64) {
#if VARNEX_SSE2
        for (uint64_t mask = Matches64(window + i, needle); mask != 0; mask &= mask - 1)
            offsets[found++] = static_cast<uint32_t>(i + LowestBit64(mask));
#else
        for (size_t k = i; k < i + 64; ++k)
            if (window[k] == byte) offsets[found++] = static_cast<uint32_t>(k);
#endif
    }
    if (n - i < 64 && found + (n - i) <= most) {
        for (; i < n; ++i)
            if (window[i] == byte) offsets[found++] = static_cast<uint32_t>(i);
        record->count = found;
        return found;
    }
    record->count = found;
    record->complete = false;
    return found + CountByte(window + i, n - i, byte);
}

// Walks from *pos to the next occurrence of a search string of two bytes
// or more. Returns true when one starts at *pos. Returns false when the
// walk has reached a position where fewer than `length` bytes remain, and
// leaves that position in *pos.
inline bool FindOccurrence(const unsigned char* window, size_t n,
                           const unsigned char* pattern, size_t length, size_t* pos) {
    size_t i = *pos;
    if (n < length) return false;
    const size_t last = n - length;  // the last position that can start an attempt
    const unsigned char first = pattern[0], second = pattern[1];
#if VARNEX_SSE2
    const __m128i firsts = _mm_set1_epi8(static_cast<char>(first));
    const __m128i seconds = _mm_set1_epi8(static_cast<char>(second));
#endif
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
        if (window[i + 1] != second) {
            i += 2;  // the first byte matched, the second did not: both pass
#if VARNEX_SSE2
            // First bytes close together, as in the worst cases.
            i = SkipShortAttempts(window, i, last, firsts, seconds);
#endif
            continue;
        }
        size_t j = 2;
        while (j < length && window[i + j] == pattern[j]) ++j;
        if (j == length) {
            *pos = i;
            return true;
        }
        i += j + 1;  // the matched bytes and the mismatching one pass
    }
    *pos = i;
    return false;
}

inline unsigned char* Append(unsigned char* out, const void* bytes, size_t count) {
    if (count != 0) std::memcpy(out, bytes, count);
    return out + count;
}

// Writes the output of a walk: the runs of bytes that pass unchanged, and
// the replacement for each occurrence. Away from the ends of the input and
// of the room for the output, a run is copied in whole blocks (up to
// kWideRun bytes at once whatever its length, since most runs of text are
// shorter) and the replacement as 32 bytes; each store past the end of
// what it copies is rewritten by what follows. That saves a call and a
// branch the processor cannot foresee per run.
const size_t kWideRun = 128;

struct RunWriter {
    const unsigned char* inEnd;
    unsigned char* outEnd;  // the end of the room for the output
    unsigned char* end;     // where the output has got to
    const char* replacement;
    size_t replacementLength;
    bool wide;              // the replacement fits `padded`
    unsigned char padded[32];
};

void StartRuns(RunWriter* w, const unsigned char* inEnd, unsigned char* out, unsigned char* outEnd,
               const char* replacement, size_t replacementLength) {
    w->inEnd = inEnd;
    w->outEnd = outEnd;
    w->end = out;
    w->replacement = replacement;
    w->replacementLength = replacementLength;
    w->wide = replacementLength <= sizeof w->padded;
    std::memset(w->padded, 0, sizeof w->padded);
    if (w->wide) std::memcpy(w->padded, replacement, replacementLength);
}

// The bytes from `from` on, `count` of them, then the replacement.
inline void RunThenReplacement(RunWriter* w, const unsigned char* from, size_t count) {
    unsigned char* end = w->end;
    if (w->wide && static_cast<size_t>(w->inEnd - from) >= count + kWideRun &&
        static_cast<size_t>(w->outEnd - end) >= count + kWideRun) {
        std::memcpy(end, from, 16);
        if (count > 16) {
            for (size_t c = 16; c < kWideRun; c += 16) std::memcpy(end + c, from + c, 16);
            for (size_t c = kWideRun; c < count; c += 64) std::memcpy(end + c, from + c, 64);
        }
        end += count;
        std::memcpy(end, w->padded, 16);
        std::memcpy(end + 16, w->padded + 16, 16);
        w->end = end + w->replacementLength;
    } else {
        end = Append(end, from, count);
        w->end = Append(end, w->replacement, w->replacementLength);
    }
}

// The output of a window from the occurrences its counting pass recorded:
// the runs between them copied, the replacement written for each.
uint64_t BuildFromRecord(const unsigned char* window, unsigned char* out,
                         const OccurrenceRecord& record, size_t length,
                         const char* replacement, size_t replacementLength) {
    const uint64_t total = record.end - record.count * length + record.count * replacementLength;
    RunWriter w;
    StartRuns(&w, window + record.end, out, out + total, replacement, replacementLength);
    size_t run = 0;  // start of the bytes that pass unchanged
    for (size_t k = 0; k < record.count; ++k) {
        const size_t at = record.offsets[k];
        RunThenReplacement(&w, window + run, at - run);
        run = at + length;
    }
    const unsigned char* const end = Append(w.end, window + run, record.end - run);
    return static_cast<uint64_t>(end - out);
}

}  // namespace

uint64_t CountResultLength(size_t n, const unsigned char* window, const Substitution& strings, size_t* stop,
                           OccurrenceRecord* record) {
    const unsigned char* const pattern = strings.search;
    const size_t length = strings.searchLength;
    const size_t replacementLength = strings.replacementLength;
    uint64_t found = 0;
    size_t pos = n;  // a one-byte string is tried at every position
    if (record != nullptr) {
        record->count = 0;
        record->complete = n <= UINT32_MAX;
        if (!record->complete) record = nullptr;
    }
    if (length == 1) {
        // Copying between the occurrences beats the replacement's own walk
        // where they are at least kShortestRun bytes apart on average.
        const size_t most = record == nullptr ? 0 : std::min(record->capacity, n / kShortestRun);
        if (most == 0) {
            if (record != nullptr) record->complete = false;
            found = CountByte(window, n, pattern[0]);
        } else {
            found = CountAndRecordByte(window, n, pattern[0], record, most);
        }
    } else {
        pos = 0;
        while (FindOccurrence(window, n, pattern, length, &pos)) {
            if (record != nullptr && record->complete) {
                if (record->count < record->capacity)
                    record->offsets[record->count++] = static_cast<uint32_t>(pos);
                else
                    record->complete = false;
            }
            ++found;
            pos += length;
        }
    }
    const size_t consumed = stop != nullptr ? pos : n;
    if (stop != nullptr) *stop = pos;
    if (record != nullptr) record->end = consumed;
    return consumed - found * length + found * replacementLength;
}

uint64_t ReplaceOccurrences(size_t n, const unsigned char* window, unsigned char* out, const Substitution& strings,
                            size_t* stop, const OccurrenceRecord* record) {
    const unsigned char* const pattern = strings.search;
    const size_t length = strings.searchLength;
    const char* const replacement = reinterpret_cast<const char*>(strings.replacement);
    const size_t replacementLength = strings.replacementLength;
    if (record != nullptr && record->complete) {
        if (stop != nullptr) *stop = record->end;
        return BuildFromRecord(window, out, *record, length, replacement, replacementLength);
    }
    if (length == 1 && replacementLength != 0) {
        if (stop != nullptr) *stop = n;
        unsigned char* end;
        const CopiesOf copies = {pattern[0]};
        if (replacementLength == 2)
            end = ReplaceByte<2>(window, n, copies, replacement, 2, out);
        else if (replacementLength == 1)
            end = ReplaceByte<1>(window, n, copies, replacement, 1, out);
        else
            end = ReplaceByte<0>(window, n, copies, replacement, replacementLength, out);
        return static_cast<uint64_t>(end - out);
    }
    unsigned char* end = out;
    size_t run = 0;  // start of the bytes that pass unchanged
    size_t pos = 0;
    if (length == 1) {  // deleting a byte
        while (pos < n) {
            const void* hit = std::memchr(window + pos, pattern[0], n - pos);
            if (hit == nullptr) break;
            pos = static_cast<size_t>(static_cast<const unsigned char*>(hit) - window);
            end = Append(end, window + run, pos - run);
            run = ++pos;
        }
        pos = n;
    } else {
        while (FindOccurrence(window, n, pattern, length, &pos)) {
            end = Append(end, window + run, pos - run);
            end = Append(end, replacement, replacementLength);
            pos += length;
            run = pos;
        }
    }
    const size_t consumed = stop != nullptr ? pos : n;
    if (stop != nullptr) *stop = pos;
    end = Append(end, window + run, consumed - run);
    return static_cast<uint64_t>(end - out);
}

bool RecordFewOccurrences(size_t n, const unsigned char* window, const Substitution& strings, size_t* stop,
                          OccurrenceRecord* record) {
    const unsigned char* const pattern = strings.search;
    const size_t length = strings.searchLength;
    record->count = 0;
    record->complete = false;
    if (n > UINT32_MAX) return false;
    size_t pos = 0;
    if (length == 1) {
        while (pos < n) {
            const void* hit = std::memchr(window + pos, pattern[0], n - pos);
            if (hit == nullptr) break;
            if (record->count == record->capacity) return false;
            pos = static_cast<size_t>(static_cast<const unsigned char*>(hit) - window);
            record->offsets[record->count++] = static_cast<uint32_t>(pos);
            ++pos;
        }
        pos = n;  // a one-byte string is tried at every position
    } else {
        while (FindOccurrence(window, n, pattern, length, &pos)) {
            if (record->count == record->capacity) return false;
            record->offsets[record->count++] = static_cast<uint32_t>(pos);
            pos += length;
        }
    }
    if (stop != nullptr) *stop = pos;
    record->end = stop != nullptr ? pos : n;
    record->complete = true;
    return true;
}

uint64_t OutputBound(size_t n, size_t length, size_t replacementLength) {
    if (replacementLength <= length) return n;
    return n + static_cast<uint64_t>(replacementLength - length) * (n / length);
}

uint64_t ReplaceWithinBound(size_t n, const unsigned char* window, unsigned char* out, const Substitution& strings,
                            size_t* stop, bool* unchanged) {
    const unsigned char* const pattern = strings.search;
    const size_t length = strings.searchLength;
    const size_t replacementLength = strings.replacementLength;
    // The walk up to its first occurrence passes every byte unchanged; a
    // window without one is not copied at all.
    size_t pos = n;  // a one-byte string is tried at every position
    bool found;
    if (length == 1) {
        const void* hit = n != 0 ? std::memchr(window, pattern[0], n) : nullptr;
        found = hit != nullptr;
        if (found) pos = static_cast<size_t>(static_cast<const unsigned char*>(hit) - window);
    } else {
        pos = 0;
        found = FindOccurrence(window, n, pattern, length, &pos);
    }
    *unchanged = !found;
    if (!found) {
        if (stop != nullptr) *stop = pos;
        return stop != nullptr ? pos : n;
    }
    // From there the walk of a one-byte string is the substitution pass's
    // own: no record is made, so it is not built from one.
    if (length == 1) {
        Append(out, window, pos);
        if (stop != nullptr) *stop = n;
        return pos + ReplaceOccurrences(n - pos, window + pos, out + pos, strings);
    }
    RunWriter w;
    StartRuns(&w, window + n, out, out + OutputBound(n, length, replacementLength),
              reinterpret_cast<const char*>(strings.replacement), replacementLength);
    size_t run = 0;  // start of the bytes that pass unchanged
    do {
        RunThenReplacement(&w, window + run, pos - run);
        pos += length;
        run = pos;
    } while (FindOccurrence(window, n, pattern, length, &pos));
    const size_t consumed = stop != nullptr ? pos : n;
    if (stop != nullptr) *stop = pos;
    const unsigned char* const end = Append(w.end, window + run, consumed - run);
    return static_cast<uint64_t>(end - out);
}

Substitution SubstitutionOf(const char* oldString, const char* newString) {
    return {reinterpret_cast<const unsigned char*>(oldString), std::strlen(oldString),
            reinterpret_cast<const unsigned char*>(newString), std::strlen(newString)};
}

uint64_t CountResultLength(size_t n, const unsigned char* window, const char* oldString, const char* newString,
                           size_t* stop, OccurrenceRecord* record) {
    return CountResultLength(n, window, SubstitutionOf(oldString, newString), stop, record);
}

uint64_t ReplaceOccurrences(size_t n, const unsigned char* window, unsigned char* out, const char* oldString,
                            const char* newString, size_t* stop, const OccurrenceRecord* record) {
    return ReplaceOccurrences(n, window, out, SubstitutionOf(oldString, newString), stop, record);
}

uint64_t ReplaceWithinBound(size_t n, const unsigned char* window, unsigned char* out, const char* oldString,
                            const char* newString, size_t* stop, bool* unchanged) {
    return ReplaceWithinBound(n, window, out, SubstitutionOf(oldString, newString), stop, unchanged);
}

namespace {

// How many bytes are `second` with `first` before them, for n bytes with
// `before` (-1 for none) before the first of them.
size_t CountPairs(const unsigned char* bytes, size_t n, unsigned char first, unsigned char second, int before) {
    if (n == 0) return 0;
    size_t found = before == first && bytes[0] == second;
    size_t i = 1;
#if VARNEX_SSE2
    const __m128i firsts = _mm_set1_epi8(static_cast<char>(first));
    const __m128i seconds = _mm_set1_epi8(static_cast<char>(second));
    found += CountBlocks(n, &i, [bytes, firsts, seconds](size_t at) {
        return _mm_and_si128(_mm_cmpeq_epi8(Load(bytes + at), seconds), _mm_cmpeq_epi8(Load(bytes + at - 1), firsts));
    });
#endif
    for (; i < n; ++i) found += bytes[i] == second && bytes[i - 1] == first;
    return found;
}

// Where the first LF that no CR comes before is (`before` the byte before
// the window's first); n for none.
size_t FirstLfWithoutCr(const unsigned char* window, size_t n, int before) {
    for (size_t pos = 0; pos < n;) {
        const void* hit = std::memchr(window + pos, '\n', n - pos);
        if (hit == nullptr) break;
        pos = static_cast<size_t>(static_cast<const unsigned char*>(hit) - window);
        if ((pos == 0 ? before : window[pos - 1]) != '\r') return pos;
        ++pos;
    }
    return n;
}

// LF to CR LF from `pos` on, an LF there that no CR comes before: each
// such LF gets a CR. The output is never shorter than the input.
unsigned char* InsertCrs(const unsigned char* window, size_t n, size_t pos, unsigned char* out) {
    *out++ = '\r';
    *out++ = '\n';
    return ReplaceByte<2>(window + pos + 1, n - pos - 1, LfWithoutCr(), "\r\n", 2, out);
}

// Where the first CR LF is, the pair whole before `consumed`: the CR's
// position, or `consumed` for none.
size_t FirstCrLf(const unsigned char* window, size_t consumed) {
    for (size_t pos = 1; pos < consumed;) {
        const void* hit = std::memchr(window + pos, '\n', consumed - pos);
        if (hit == nullptr) break;
        pos = static_cast<size_t>(static_cast<const unsigned char*>(hit) - window);
        if (window[pos - 1] == '\r') return pos - 1;
        ++pos;
    }
    return consumed;
}

// CR LF to LF up to `consumed`, from `pos` on, a CR LF there: the CR of
// each pair is left out. Each block of 16 bytes is stored whole, and after
// each CR left out in it the bytes that follow are stored again, one place
// earlier; only where the output has room for that, so that no byte past
// it is written.
unsigned char* DropCrs(const unsigned char* window, size_t consumed, size_t pos, unsigned char* out,
                       const unsigned char* outEnd) {
    size_t i = pos + 1;  // the LF of the first pair
#if VARNEX_SSE2
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    while (consumed - i >= 33 && outEnd - out >= 32) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window + i));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window + i + 1));
        unsigned mask =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(next, lf))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
        // The first CR takes no branch: in a block without one it is taken
        // to be the byte after the block, and what that stores past the
        // block is stored over by the next.
        unsigned at = LowestBit(mask | 0x10000u);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(window + i + at + 1)));
        unsigned dropped = mask != 0;
        for (mask &= mask - 1; mask != 0; mask &= mask - 1, ++dropped) {
            at = LowestBit(mask);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at - dropped),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(window + i + at + 1)));
        }
        out += 16 - dropped;
        i += 16;
    }
#else
    static_cast<void>(outEnd);  // the byte loop stores each byte once
#endif
    for (; i < consumed; ++i) {
        if (window[i] == '\r' && i + 1 < consumed && window[i + 1] == '\n') continue;
        *out++ = window[i];
    }
    return out;
}

// Where the walk of CR LF to LF ends in a window that another follows:
// before its last byte, unless a pair ends there.
size_t CrLfStop(const unsigned char* window, size_t n) {
    if (n < 2) return 0;
    return window[n - 2] == '\r' && window[n - 1] == '\n' ? n : n - 1;
}

}  // namespace

const Substitution kLfToCrLfStrings = {reinterpret_cast<const unsigned char*>("\n"), 1,
                                       reinterpret_cast<const unsigned char*>("\r\n"), 2};
const Substitution kCrLfToLfStrings = {reinterpret_cast<const unsigned char*>("\r\n"), 2,
                                       reinterpret_cast<const unsigned char*>("\n"), 1};

uint64_t CountLineEnds(LineEnds conversion, size_t n, const unsigned char* window, int before, size_t* stop) {
    if (conversion == kLfToCrLf) {
        if (stop != nullptr) *stop = n;
        return n + CountByte(window, n, '\n') - CountPairs(window, n, '\r', '\n', before);
    }
    const size_t consumed = stop != nullptr ? CrLfStop(window, n) : n;
    if (stop != nullptr) *stop = consumed;
    return consumed - CountPairs(window, consumed, '\r', '\n', -1);
}

uint64_t ConvertLineEnds(LineEnds conversion, size_t n, const unsigned char* window, unsigned char* out,
                         size_t room, int before, size_t* stop, bool* unchanged) {
    // The bytes up to the first line end to convert pass as they are; a
    // window without one is not copied at all.
    const size_t consumed = conversion == kLfToCrLf || stop == nullptr ? n : CrLfStop(window, n);
    if (stop != nullptr) *stop = consumed;
    const size_t first =
        conversion == kLfToCrLf ? FirstLfWithoutCr(window, n, before) : FirstCrLf(window, consumed);
    *unchanged = first == consumed;
    if (*unchanged) return consumed;
    unsigned char* const from = Append(out, window, first);
    const unsigned char* const end =
        conversion == kLfToCrLf
            ? InsertCrs(window, n, first, from)
            : DropCrs(window, consumed, first, from, out + room);
    return static_cast<uint64_t>(end - out);
}

void CountLineEndKinds(size_t n, const unsigned char* bytes, bool* pendingCr, LineEndCounts* counts) {
    if (n == 0) return;
    const uint64_t pairs = CountPairs(bytes, n, '\r', '\n', *pendingCr ? '\r' : -1);
    // A CR that ended the bytes before is counted when it is known whether
    // an LF follows it: here, as a pair or alone.
    const uint64_t crs = CountByte(bytes, n, '\r') + (*pendingCr ? 1 : 0) - (bytes[n - 1] == '\r' ? 1 : 0);
    counts->crlf += pairs;
    counts->lf += CountByte(bytes, n, '\n') - pairs;
    counts->cr += crs - pairs;
    *pendingCr = bytes[n - 1] == '\r';
}
