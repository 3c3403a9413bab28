// Conversions between the strings of this platform (UTF-8, its ANSI code
// page) and the UTF-16 and Windows-1252 strings of shell link files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What becomes of the bytes that are not UTF-8: U+FFFD, or for strings
// that must come back byte for byte (file paths) an escape, one unpaired
// surrogate U+DC80-U+DCFF for each byte 0x80-0xFF.
enum InvalidBytes { kReplaceInvalid, kEscapeInvalid };

std::u16string Utf8ToUtf16(const char* text, size_t size, InvalidBytes invalid = kReplaceInvalid);
// An unpaired surrogate becomes U+FFFD, or with kEscapeInvalid the byte
// that an escape stands for.
std::string Utf16ToUtf8(const char16_t* text, InvalidBytes invalid = kReplaceInvalid);
// Each character that Windows-1252 cannot hold becomes '?'.
std::string Utf8ToWindows1252(const char* text);
// `size` bytes of Windows-1252 in UTF-8.
std::string Windows1252ToUtf8(const char* text, size_t size);

bool IsAscii(const char* text);
