// UTF-8, as the parameter file's Unicode text is kept and as POSIX names
// files.
#pragma once

#include <cstddef>
#include <cstdint>

const uint32_t kReplacementCharacter = 0xFFFD;

// Decodes one character from `text` (`size` bytes, at least 1), storing the
// bytes it took in *used. A byte that begins no well-formed character (an
// overlong form, a surrogate, past U+10FFFF, a sequence cut short) decodes
// to U+FFFD and takes one byte; U+FFFD itself takes three.
uint32_t DecodeUtf8(const unsigned char* text, size_t size, size_t* used);

// Whether the `size` bytes at `text` begin a well-formed character that
// takes more bytes than these: a character cut short, not a wrong one.
bool BeginsUtf8Character(const unsigned char* text, size_t size);

// Writes the UTF-8 of the character `c` (at most U+10FFFF) at `out`, which
// has room for 4 bytes; returns the number of bytes written.
size_t EncodeUtf8(uint32_t c, char* out);

// Whether `text` is well-formed UTF-8 throughout.
bool IsUtf8(const char* text);

// How many UTF-16 units the well-formed UTF-8 `text` takes: one per
// character, two for one past U+FFFF.
size_t Utf16Units(const char* text);
