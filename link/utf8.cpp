#include "utf8.h"

#include <cstring>

namespace {

bool Continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the character that `lead` begins, and the range of its
// second byte; 0 for a byte that begins none.
size_t Lead(unsigned char lead, unsigned char* low, unsigned char* high) {
    *low = 0x80;
    *high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (lead == 0xE0) *low = 0xA0;   // no overlong forms
        if (lead == 0xED) *high = 0x9F;  // no surrogates
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (lead == 0xF0) *low = 0x90;
        if (lead == 0xF4) *high = 0x8F;  // nothing above U+10FFFF
        return 4;
    }
    return 0;
}

// How many of the `size` bytes at `text`, at most `length`, continue the
// character their lead byte begins as it may be continued.
size_t Continued(const unsigned char* text, size_t size, size_t length, unsigned char low, unsigned char high) {
    size_t i = 1;
    if (i < size && i < length && text[1] >= low && text[1] <= high) ++i;
    if (i == 1) return 1;
    while (i < size && i < length && Continuation(text[i])) ++i;
    return i;
}

}  // namespace

uint32_t DecodeUtf8(const unsigned char* text, size_t size, size_t* used) {
    const unsigned char lead = text[0];
    *used = 1;
    if (lead < 0x80) return lead;
    unsigned char low, high;
    const size_t length = Lead(lead, &low, &high);
    if (length == 0 || Continued(text, size, length, low, high) != length) return kReplacementCharacter;
    uint32_t c = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) c = (c << 6) | (text[i] & 0x3F);
    *used = length;
    return c;
}

bool BeginsUtf8Character(const unsigned char* text, size_t size) {
    unsigned char low, high;
    const size_t length = size > 0 ? Lead(text[0], &low, &high) : 0;
    return size < length && Continued(text, size, length, low, high) == size;
}

size_t EncodeUtf8(uint32_t c, char* out) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

bool IsUtf8(const char* text) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    for (size_t size = std::strlen(text); size > 0;) {
        size_t used;
        if (DecodeUtf8(bytes, size, &used) == kReplacementCharacter && used == 1) return false;
        bytes += used;
        size -= used;
    }
    return true;
}

size_t Utf16Units(const char* text) {
    size_t units = 0;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != 0; ++c) {
        if (!Continuation(*c)) ++units;
        if (*c >= 0xF0) ++units;  // the lead byte of a character past U+FFFF
    }
    return units;
}
