// --replace on any bytes as a link: the link object of the POSIX build
// loads them, its strings changed, and saves it. No byte read outside
// them (the sanitizers), and a link it saves reads back: a second
// replacing of a string that no link can hold (a NUL) finds the link and
// nothing in it to change, and no bytes are written past the room given.
// Input: OldString's length (1 to 8 units) and its units, a byte each
// (Latin-1, so that letters of both cases occur), NewString's length (0
// to 8) and its units, then the link's bytes.
#include <cstdint>
#include <cstdlib>

#include "replace.h"
#include "shell_api.h"

namespace {

// A link file's most bytes, and what its new strings and parts add.
const size_t kRoom = (1u << 20) + 65536;

// Takes `units` units of a byte each from `data`, false when too few are left.
bool Take(const uint8_t* data, size_t size, size_t* at, size_t units, WCHAR* out) {
    if (size - *at < units) return false;
    for (size_t i = 0; i < units; ++i) out[i] = data[(*at)++];
    out[units] = 0;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool com = SUCCEEDED(CoInitialize(nullptr));
    if (!com || size < 1) return 0;
    size_t at = 0;
    WCHAR oldText[9], newText[9];
    const size_t oldUnits = 1 + data[at++] % 8;
    if (!Take(data, size, &at, oldUnits, oldText) || at == size) return 0;
    const size_t newUnits = data[at++] % 9;
    if (!Take(data, size, &at, newUnits, newText)) return 0;

    static unsigned char out[kRoom + 1], again[kRoom];
    out[kRoom] = 0xA5;
    size_t outSize = 0;
    const Replacement replacement = {oldText, oldUnits, newText, newUnits};
    if (ChangeLinkStrings(data + at, size - at, replacement, out, kRoom, &outSize) != kStringsChanged) return 0;
    if (outSize > kRoom || out[kRoom] != 0xA5) std::abort();

    const WCHAR nul[] = {0, 0};
    const Replacement nowhere = {nul, 1, nul, 1};
    size_t againSize = 0;
    if (ChangeLinkStrings(out, outSize, nowhere, again, sizeof again, &againSize) != kNothingMatched) std::abort();
    return 0;
}
