#include "scan_utf16.h"

#include <cstring>

namespace {

const int kCr = 0x0D;
const int kLf = 0x0A;

const unsigned char kLfLe[] = {0x0A, 0x00}, kCrLfLe[] = {0x0D, 0x00, 0x0A, 0x00};
const unsigned char kLfBe[] = {0x00, 0x0A}, kCrLfBe[] = {0x00, 0x0D, 0x00, 0x0A};

const Substitution kLfToCrLfUnits[2] = {{kLfLe, 2, kCrLfLe, 4}, {kLfBe, 2, kCrLfBe, 4}};
const Substitution kCrLfToLfUnits[2] = {{kCrLfLe, 4, kLfLe, 2}, {kCrLfBe, 4, kLfBe, 2}};

// The first unit at or after `from` (an even offset) and before `end`
// whose low byte is `low` and high byte 0, found by its low byte, which
// stands first in a little-endian unit and second in a big-endian one;
// `end` when there is none.
size_t FindUnit(ByteOrder order, const unsigned char* window, size_t from, size_t end, unsigned char low) {
    const size_t lowAt = order == kLittleEndian ? 0 : 1;
    for (size_t at = from + lowAt; at < end;) {
        const void* hit = std::memchr(window + at, low, end - at);
        if (hit == nullptr) break;
        const size_t found = static_cast<size_t>(static_cast<const unsigned char*>(hit) - window);
        const size_t unit = found - lowAt;
        if (found >= lowAt && unit % 2 == 0 && unit >= from && window[unit + 1 - lowAt] == 0) return unit;
        at = found + 1;
    }
    return end;
}

// What a window's walk takes: its whole units, and an odd last byte of
// the last window; for CR LF to LF in a window that another follows, not a
// CR unit at its end, whose LF may follow in the next.
struct Walk {
    size_t units;     // the bytes of whole units, from the window's start
    size_t consumed;  // the bytes the walk takes: where it stops
    size_t output;    // the bytes of it that are copied: with an odd last byte
};

Walk WalkOf(LineEnds conversion, ByteOrder order, size_t n, const unsigned char* window, size_t* stop) {
    Walk walk;
    walk.units = n - n % 2;
    walk.consumed = walk.units;
    if (stop != nullptr && conversion == kCrLfToLf && walk.units >= 2 &&
        UnitAt(order, window + walk.units - 2) == kCr)
        walk.consumed = walk.units - 2;
    walk.output = stop == nullptr ? n : walk.consumed;
    if (stop != nullptr) *stop = walk.consumed;
    return walk;
}

// Whether the unit at `at` of the walk is one to convert: an LF unit that
// no CR unit comes before, or a CR unit that an LF unit follows.
bool Converts(LineEnds conversion, ByteOrder order, const unsigned char* window, size_t at, size_t units, int before) {
    if (conversion == kLfToCrLf) return (at >= 2 ? UnitAt(order, window + at - 2) : before) != kCr;
    return at + 4 <= units && UnitAt(order, window + at + 2) == kLf;
}

unsigned char LowOf(LineEnds conversion) { return conversion == kLfToCrLf ? kLf : kCr; }

}  // namespace

bool IsUtf16Mark(const unsigned char* bytes, size_t n, ByteOrder* order) {
    ByteOrder wide;
    if (n < 2 || IsUtf32Mark(bytes, n, &wide)) return false;
    if (bytes[0] == 0xFF && bytes[1] == 0xFE) *order = kLittleEndian;
    else if (bytes[0] == 0xFE && bytes[1] == 0xFF) *order = kBigEndian;
    else return false;
    return true;
}

bool IsUtf32Mark(const unsigned char* bytes, size_t n, ByteOrder* order) {
    if (n < 4) return false;
    if (bytes[0] == 0xFF && bytes[1] == 0xFE && bytes[2] == 0 && bytes[3] == 0) *order = kLittleEndian;
    else if (bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0xFE && bytes[3] == 0xFF) *order = kBigEndian;
    else return false;
    return true;
}

const Substitution& UnitLineEndStrings(LineEnds conversion, ByteOrder order) {
    return conversion == kLfToCrLf ? kLfToCrLfUnits[order] : kCrLfToLfUnits[order];
}

int UnitAt(ByteOrder order, const unsigned char* at) {
    return order == kLittleEndian ? at[0] | at[1] << 8 : at[0] << 8 | at[1];
}

uint64_t CountUnitLineEnds(LineEnds conversion, ByteOrder order, size_t n, const unsigned char* window, int before,
                           size_t* stop) {
    const Walk walk = WalkOf(conversion, order, n, window, stop);
    uint64_t converted = 0;
    for (size_t at = FindUnit(order, window, 0, walk.consumed, LowOf(conversion)); at < walk.consumed;
         at = FindUnit(order, window, at + 2, walk.consumed, LowOf(conversion)))
        converted += Converts(conversion, order, window, at, walk.units, before);
    return conversion == kLfToCrLf ? walk.output + 2 * converted : walk.output - 2 * converted;
}

uint64_t ConvertUnitLineEnds(LineEnds conversion, ByteOrder order, size_t n, const unsigned char* window,
                             unsigned char* out, size_t, int before, size_t* stop, bool* unchanged) {
    const Walk walk = WalkOf(conversion, order, n, window, stop);
    const Substitution& strings = UnitLineEndStrings(conversion, order);
    unsigned char* to = out;
    size_t copied = 0;  // the window's bytes before `copied` are in the output
    for (size_t at = FindUnit(order, window, 0, walk.consumed, LowOf(conversion)); at < walk.consumed;
         at = FindUnit(order, window, at + 2, walk.consumed, LowOf(conversion))) {
        if (!Converts(conversion, order, window, at, walk.units, before)) continue;
        std::memcpy(to, window + copied, at - copied);
        to += at - copied;
        if (conversion == kLfToCrLf) {
            std::memcpy(to, strings.replacement, 4);  // CR LF for the LF
            to += 4;
            copied = at + 2;
        } else {
            copied = at + 2;  // the CR left out; its LF is copied with what follows
        }
    }
    *unchanged = copied == 0;
    if (*unchanged) return walk.output;
    std::memcpy(to, window + copied, walk.output - copied);
    to += walk.output - copied;
    return static_cast<uint64_t>(to - out);
}

void CountUnitLineEndKinds(ByteOrder order, size_t n, const unsigned char* bytes, bool* pendingCr,
                           LineEndCounts* counts) {
    const size_t units = n - n % 2;
    if (units == 0) return;
    uint64_t lfs = 0, crs = 0, pairs = 0;
    for (size_t at = FindUnit(order, bytes, 0, units, kLf); at < units; at = FindUnit(order, bytes, at + 2, units, kLf)) {
        ++lfs;
        pairs += (at >= 2 ? UnitAt(order, bytes + at - 2) == kCr : *pendingCr);
    }
    for (size_t at = FindUnit(order, bytes, 0, units, kCr); at < units; at = FindUnit(order, bytes, at + 2, units, kCr))
        ++crs;
    // A CR unit that ended the units before is counted here, as a pair or
    // alone; one that ends these waits for the units after.
    const bool endsWithCr = UnitAt(order, bytes + units - 2) == kCr;
    counts->crlf += pairs;
    counts->lf += lfs - pairs;
    counts->cr += crs + (*pendingCr ? 1 : 0) - (endsWithCr ? 1 : 0) - pairs;
    *pendingCr = endsWithCr;
}

void CountUtf32LineEndKinds(ByteOrder order, size_t n, const unsigned char* bytes, bool* pendingCr,
                            LineEndCounts* counts) {
    for (size_t at = 0; at + 4 <= n; at += 4) {
        const unsigned char* b = bytes + at;
        const uint32_t unit = order == kLittleEndian ? b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24
                                                     : static_cast<uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
        if (unit == kLf) {
            ++(*pendingCr ? counts->crlf : counts->lf);
        } else if (*pendingCr) {
            ++counts->cr;
        }
        *pendingCr = unit == kCr;
    }
}
