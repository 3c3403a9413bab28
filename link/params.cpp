#include "params.h"

#include <cstring>
#include <initializer_list>

#include "shell_api.h"

namespace {

const int kEndOfFile = -1;

// The text-mode reading of a parameter file.
struct TextReader {
    const unsigned char* bytes;
    size_t size;
    size_t pos;
    bool ended;
};

int NextCharacter(TextReader* in) {
    if (in->ended || in->pos >= in->size || in->bytes[in->pos] == 0x1A) {
        in->ended = true;
        return kEndOfFile;
    }
    const unsigned char c = in->bytes[in->pos++];
    if (c == '\r' && in->pos < in->size && in->bytes[in->pos] == '\n') {
        ++in->pos;
        return '\n';
    }
    return c;
}

// Reads one line into `field`; false when it holds more than kFieldLength
// characters.
bool ReadLine(TextReader* in, char* field) {
    size_t length = 0;
    for (;;) {
        const int c = NextCharacter(in);
        if (c == kEndOfFile || c == '\n') break;
        if (length == kFieldLength) {
            field[length] = '\0';
            return false;
        }
        field[length++] = static_cast<char>(c);
    }
    field[length] = '\0';
    return true;
}

}  // namespace

int ReadShortcutParams(const unsigned char* bytes, size_t size, ShortcutParams* params) {
    TextReader in = {bytes, size, 0, false};
    for (char* field : params->field) field[0] = '\0';  // each field stays a string, whatever happens
    for (size_t line = 0; line < kFieldCount; ++line) {
        if (!ReadLine(&in, params->field[line])) return static_cast<int>(line + 1);
    }
    return 0;
}

void TrimSpaces(char* line) {
    const size_t length = std::strlen(line);
    size_t begin = 0;
    while (begin < length && line[begin] == ' ') ++begin;
    if (begin == length) return;  // empty, or spaces only
    size_t end = length;
    while (line[end - 1] == ' ') --end;
    std::memmove(line, line + begin, end - begin);
    line[end - begin] = '\0';
}

void TrimFields(ShortcutParams* params) {
    for (char* field : params->field) TrimSpaces(field);
}

namespace {

// Whether the first `length` characters are `upper`, in any case.
bool SameLetters(const WCHAR* text, size_t length, const char* upper) {
    for (size_t i = 0; i < length; ++i) {
        const WCHAR c = text[i] >= 'a' && text[i] <= 'z' ? static_cast<WCHAR>(text[i] - 32) : text[i];
        if (upper[i] == '\0' || c != static_cast<unsigned char>(upper[i])) return false;
    }
    return upper[length] == '\0';
}

// The digits of COM and LPT ports: 1-9, and the superscripts 1, 2 and 3.
bool IsPortDigit(WCHAR c) {
    return (c >= '1' && c <= '9') || c == 0x00B9 || c == 0x00B2 || c == 0x00B3;
}

// Windows opens a device for these names, in any case, alone or before a
// dot (spaces before the dot too), so nothing would reach the disk. It
// tells them in UTF-16, so the name is taken as the platform converts it
// (the superscripts are one byte in code page 1252, two in UTF-8).
bool IsDeviceName(const char* name) {
    WCHAR wide[kFieldLength + 1];
    const int units = MultiByteToWideChar(CP_ACP, 0, name, -1, wide, kFieldLength + 1);
    if (units <= 0) return true;  // a name that cannot be told is not taken
    size_t length = 0;
    while (wide[length] != 0 && wide[length] != '.') ++length;
    while (length > 0 && wide[length - 1] == ' ') --length;
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (SameLetters(wide, length, device)) return true;
    return length == 4 && (SameLetters(wide, 3, "COM") || SameLetters(wide, 3, "LPT")) &&
           IsPortDigit(wide[3]);
}

}  // namespace

bool IsShortcutName(const char* name) {
    for (const char* c = name; *c != '\0'; ++c) {
        // A separator would put the link outside its folder; the rest are
        // characters that a Windows file name cannot hold (a colon would
        // name a stream of another file).
        if (static_cast<unsigned char>(*c) < 32 || std::strchr("\\/<>:\"|?*", *c) != nullptr)
            return false;
    }
    return !IsDeviceName(name);
}
