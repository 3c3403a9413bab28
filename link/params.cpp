#include "params.h"

#include <cstring>
#include <initializer_list>

#include "keys.h"
#include "shell_api.h"

namespace {

// The fields' reader: a line each, in their order. A line that the read
// limit cuts goes on past what is read, so it is too long for a field.
ParamsResult ReadFields(TextReader* in, ShortcutParams* params) {
    params->unicode = in->encoding != kAnsi;
    for (size_t line = 0; line < kFieldCount; ++line) {
        const int number = static_cast<int>(line + 1);
        const LineEnd end = ReadLine(in, params->field[line], line == kName ? kFieldLength : kPathLength, false);
        if (end == kLineLong || end == kLineCut) return {kParamsLineTooLong, number, kKeyCount};
        if (end == kLineInvalid) return {kParamsInvalidText, number, kKeyCount};
    }
    return {kParamsRead, 0, kKeyCount};
}

struct Memory {
    const unsigned char* bytes;
    size_t size;
};

size_t ReadMemory(void* from, unsigned char* buffer, size_t size, bool*) {
    Memory* memory = static_cast<Memory*>(from);
    const size_t count = size < memory->size ? size : memory->size;
    std::memcpy(buffer, memory->bytes, count);
    memory->bytes += count;
    memory->size -= count;
    return count;
}

}  // namespace

ParamsResult ReadShortcutParams(ByteSource source, ShortcutParams* params, size_t limit) {
    // Each field stays a string, whatever happens.
    for (char* field : params->field) field[0] = '\0';
    params->unicode = false;
    params->keys = 0;
    params->arguments[0] = '\0';
    params->description[0] = '\0';
    params->iconIndex = 0;
    params->showCommand = SW_SHOWNORMAL;
    params->hotKey = 0;
    params->runAsAdministrator = false;
    TextReader in;
    StartText(&in, source, limit);
    ParamsResult result = ReadFields(&in, params);
    if (result.status == kParamsRead) result = ReadKeyedLines(&in, params);
    if (in.failed) return {kParamsUnreadable, 0, kKeyCount};
    return result;
}

ParamsResult ReadShortcutParamsFromBytes(const unsigned char* bytes, size_t size, ShortcutParams* params,
                                         size_t limit) {
    Memory memory = {bytes, size};
    return ReadShortcutParams(ByteSource{ReadMemory, &memory}, params, limit);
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
bool IsDeviceName(const char* name, unsigned codePage) {
    WCHAR wide[kFieldBytes + 1];
    const int units = MultiByteToWideChar(codePage, 0, name, -1, wide, kFieldBytes + 1);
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

bool IsShortcutName(const char* name, unsigned codePage) {
    for (const char* c = name; *c != '\0'; ++c) {
        // A separator would put the link outside its folder; the rest are
        // characters that a Windows file name cannot hold (a colon would
        // name a stream of another file).
        if (static_cast<unsigned char>(*c) < 32 || std::strchr("\\/<>:\"|?*", *c) != nullptr)
            return false;
    }
    return !IsDeviceName(name, codePage);
}
