#include "params_writer.h"

#include <cstdio>
#include <cstring>

#include "keys.h"

namespace {

// The text being written, whether it still fits, the line being written
// and the first that holds more than a parameter file takes on it.
struct Text {
    WCHAR* units;
    size_t size;  // with room for the NUL
    size_t length;
    bool fits;
    int line;
    int longLine;
};

void Put(Text* out, WCHAR unit) {
    if (out->length + 1 >= out->size) {
        out->fits = false;
        return;
    }
    out->units[out->length++] = unit;
}

void PutAscii(Text* out, const char* text) {
    for (; *text != '\0'; ++text) Put(out, static_cast<unsigned char>(*text));
}

size_t Length(const WCHAR* text) {
    size_t length = 0;
    while (text[length] != 0) ++length;
    return length;
}

// One line: the key's name and '=' (none for a field), the text with what
// no line can hold as spaces, and its end. The text as written may hold
// at most `longest` units.
void PutLine(Text* out, const char* key, const WCHAR* text, size_t longest) {
    ++out->line;
    if (key != nullptr) {
        PutAscii(out, key);
        Put(out, '=');
    }
    const size_t length = Length(text), begin = out->length;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '\r' && i + 1 < length && text[i + 1] == '\n') continue;  // CR LF, one space
        Put(out, text[i] == '\n' || text[i] == 0x1A ? static_cast<WCHAR>(' ') : text[i]);
    }
    if (out->longLine == 0 && out->length - begin > longest) out->longLine = out->line;
    // A CR at the end stays: CR LF reads as LF, so one more CR keeps it.
    PutAscii(out, length > 0 && text[length - 1] == '\r' ? "\r\n" : kLineEnd);
}

void PutAsciiLine(Text* out, const char* key, const char* value) {
    WCHAR wide[64];
    size_t i = 0;
    for (; value[i] != '\0' && i + 1 < sizeof wide / sizeof wide[0]; ++i) wide[i] = static_cast<unsigned char>(value[i]);
    wide[i] = 0;
    PutLine(out, key, wide, kFieldLength);
}

bool SameText(const WCHAR* a, const WCHAR* b) {
    for (; *a != 0 && *a == *b; ++a, ++b) {
    }
    return *a == *b;
}

bool IsSeparator(char c) { return c == '/' || c == kPathSeparator; }

}  // namespace

bool ShortcutNameOf(const char* path, char* name, size_t size) {
    const char* base = path;
    for (const char* c = path; *c != '\0'; ++c)
        if (IsSeparator(*c)) base = c + 1;
    size_t length = std::strlen(base);
    const char* suffix = base + (length >= 4 ? length - 4 : length);
    bool lnk = length >= 4;
    for (size_t i = 0; lnk && i < 4; ++i) lnk = (suffix[i] | 0x20) == ".lnk"[i];
    if (lnk) length -= 4;
    if (length >= size) return false;
    std::memcpy(name, base, length);
    name[length] = '\0';
    return true;
}

ParamsText ParamsTextOf(const char* name, const ShortcutProperties& properties, WCHAR* units, size_t size) {
    Text out = {units, size, 0, size > 0, 0, 0};
    static WCHAR wideName[kLinkStringUnits];
    if (MultiByteToWideChar(CP_UTF8, 0, name, -1, wideName, static_cast<int>(kLinkStringUnits)) == 0) return {0, 0};
    PutLine(&out, nullptr, wideName, kFieldLength);
    PutLine(&out, nullptr, properties.target, kPathLength);
    PutLine(&out, nullptr, properties.iconFile, kPathLength);
    PutLine(&out, nullptr, properties.workingFolder, kPathLength);

    if (properties.arguments[0] != 0) PutLine(&out, KeyName(kArguments), properties.arguments, kLongTextLength);
    if (!SameText(properties.description, wideName))
        PutLine(&out, KeyName(kDescription), properties.description, kDescriptionLength);
    char value[64];
    if (properties.iconIndex != 0) {
        std::snprintf(value, sizeof value, "%d", properties.iconIndex);
        PutAsciiLine(&out, KeyName(kIconIndex), value);
    }
    const char* word = nullptr;
    if (properties.showCommand != SW_SHOWNORMAL && SpellShowCommand(properties.showCommand, &word))
        PutAsciiLine(&out, KeyName(kShowCommand), word);
    if (properties.hotKey != 0 && SpellHotKey(properties.hotKey, value, sizeof value))
        PutAsciiLine(&out, KeyName(kHotKey), value);
    if (properties.runAsAdministrator) PutAsciiLine(&out, KeyName(kRunAsAdministrator), "yes");
    if (out.longLine != 0) return {0, out.longLine};
    if (!out.fits) return {0, 0};
    out.units[out.length] = 0;
    return {out.length, 0};
}
