#include "params.h"

#include <cstring>
#include <initializer_list>

#include "shell_api.h"
#include "utf8.h"

namespace {

enum Encoding { kAnsi, kUtf8, kUtf16Le, kUtf16Be };

const int32_t kEndOfFile = -1;
const int32_t kInvalid = -2;  // a sequence the encoding does not have
const int32_t kNothing = -3;  // no character read ahead

// The text-mode reading of a parameter file, through a buffer of its bytes.
struct TextReader {
    ByteSource source;
    unsigned char bytes[4096];
    size_t have;  // bytes in the buffer
    size_t at;    // the next of them
    size_t taken;  // bytes taken from the source
    bool drained;  // the source has given all it has, or all that is read
    bool failed;   // and that end was a failure
    Encoding encoding;
    bool ended;     // the text has ended: what follows is not read
    int32_t ahead;  // a character read after a CR, or kNothing
};

// Makes `count` bytes (at most 4) available from `at` on, where the source
// has them; returns how many are.
size_t Available(TextReader* in, size_t count) {
    if (in->have - in->at < count && !in->drained) {
        std::memmove(in->bytes, in->bytes + in->at, in->have - in->at);
        in->have -= in->at;
        in->at = 0;
        while (in->have < count && !in->drained) {
            size_t room = sizeof in->bytes - in->have;
            if (room > kParamsReadLimit - in->taken) room = kParamsReadLimit - in->taken;
            const size_t got = room == 0 ? 0 : in->source.read(in->source.from, in->bytes + in->have, room, &in->failed);
            if (got == 0) in->drained = true;
            in->have += got;
            in->taken += got;
        }
    }
    return in->have - in->at;
}

// The next character of the file, before text mode: a byte of ANSI text,
// a code point of Unicode text.
int32_t NextCodePoint(TextReader* in) {
    const size_t available = Available(in, 4);
    if (available == 0) return kEndOfFile;
    const unsigned char* const b = in->bytes + in->at;
    switch (in->encoding) {
    case kAnsi:
        ++in->at;
        return b[0];
    case kUtf8: {
        size_t used;
        const uint32_t c = DecodeUtf8(b, available, &used);
        in->at += used;
        return c == kReplacementCharacter && used == 1 ? kInvalid : static_cast<int32_t>(c);
    }
    case kUtf16Le:
    case kUtf16Be:
        break;
    }
    const bool little = in->encoding == kUtf16Le;
    auto unit = [b, little](size_t i) {
        return little ? b[i] | b[i + 1] << 8 : b[i] << 8 | b[i + 1];
    };
    if (available < 2) {  // an odd byte at the end
        in->at += available;
        return kInvalid;
    }
    const int32_t first = unit(0);
    if (first < 0xD800 || first > 0xDFFF) {
        in->at += 2;
        return first;
    }
    // A high surrogate and a low one make one character; alone, either is
    // no character.
    if (first <= 0xDBFF && available >= 4) {
        const int32_t second = unit(2);
        if (second >= 0xDC00 && second <= 0xDFFF) {
            in->at += 4;
            return 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
        }
    }
    in->at += 2;
    return kInvalid;
}

// The next character in text mode: CR LF reads as LF, and 0x1A ends the
// file. kEndOfFile at the end, or kInvalid.
int32_t NextCharacter(TextReader* in) {
    int32_t c = in->ahead;
    in->ahead = kNothing;
    if (c == kNothing) c = in->ended ? kEndOfFile : NextCodePoint(in);
    if (c == kEndOfFile || c == 0x1A) {
        in->ended = true;
        return kEndOfFile;
    }
    if (c == '\r') {
        const int32_t next = NextCodePoint(in);
        if (next == '\n') return '\n';
        in->ahead = next;
    }
    return c;
}

// How a line's reading ended.
enum LineEnd { kLineRead, kLineLong, kLineInvalid };

// Reads one line into `text`, a string afterwards: at most `longest`
// characters (UTF-16 units for Unicode text), the rest of a longer line
// read past and dropped when `whole`, otherwise not read.
LineEnd ReadLine(TextReader* in, char* text, size_t longest, bool whole) {
    const bool unicode = in->encoding != kAnsi;
    size_t units = 0, bytes = 0;
    bool longer = false;
    for (;;) {
        const int32_t c = NextCharacter(in);
        if (c == kEndOfFile || c == '\n') break;
        if (c == kInvalid) {
            text[bytes] = '\0';
            return kLineInvalid;
        }
        const size_t size = unicode && c > 0xFFFF ? 2 : 1;
        if (longer || units + size > longest) {
            longer = true;
            if (!whole) break;
            continue;
        }
        units += size;
        if (unicode)
            bytes += EncodeUtf8(static_cast<uint32_t>(c), text + bytes);
        else
            text[bytes++] = static_cast<char>(c);
    }
    text[bytes] = '\0';
    return longer ? kLineLong : kLineRead;
}

// The length of a text as its limits count it.
size_t Length(const char* text, bool unicode) { return unicode ? Utf16Units(text) : std::strlen(text); }

bool SameLetters(const char* a, size_t length, const char* b) {
    for (size_t i = 0; i < length; ++i) {
        const char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 32) : a[i];
        const char y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 32) : b[i];
        if (b[i] == '\0' || x != y) return false;
    }
    return b[length] == '\0';
}

// One of `words` in any case: its index, or -1.
int WordIndex(const char* text, size_t length, std::initializer_list<const char*> words) {
    int index = 0;
    for (const char* word : words) {
        if (SameLetters(text, length, word)) return index;
        ++index;
    }
    return -1;
}

// The parsers of the keys' values: each stores what it reads, or returns
// false for a value the key cannot take.

bool CopyLongText(const char* value, bool unicode, char* into) {
    if (Length(value, unicode) > kLongTextLength) return false;
    std::strcpy(into, value);
    return true;
}

bool ParseArguments(const char* value, bool unicode, ShortcutParams* params) {
    return CopyLongText(value, unicode, params->arguments);
}

bool ParseDescription(const char* value, bool unicode, ShortcutParams* params) {
    return CopyLongText(value, unicode, params->description);
}

// A decimal integer, with a sign or without, that an int holds.
bool ParseIconIndex(const char* value, bool, ShortcutParams* params) {
    const char* digits = value[0] == '-' || value[0] == '+' ? value + 1 : value;
    if (digits[0] == '\0' || std::strspn(digits, "0123456789") != std::strlen(digits)) return false;
    long long number = 0;
    for (const char* d = digits; *d != '\0'; ++d) {
        number = number * 10 + (*d - '0');
        if (number > 2147483648LL) return false;
    }
    if (value[0] == '-') number = -number;
    if (number > 2147483647LL) return false;
    params->iconIndex = static_cast<int>(number);
    return true;
}

// The states that the shell link format and SetShowCmd have for a window.
bool ParseShowCommand(const char* value, bool, ShortcutParams* params) {
    static const int commands[] = {SW_SHOWNORMAL, SW_SHOWMAXIMIZED, SW_SHOWMINNOACTIVE};
    const int index = WordIndex(value, std::strlen(value), {"normal", "maximized", "minimized"});
    if (index < 0) return false;
    params->showCommand = commands[index];
    return true;
}

// The virtual key of a hot key's key: a letter, a digit, F1-F24, NumLock
// or ScrollLock, the keys that the shell link format has for one; 0 for
// any other.
unsigned HotKeyCode(const char* name, size_t length) {
    const char c = length == 1 ? name[0] : '\0';
    if (c >= '0' && c <= '9') return static_cast<unsigned char>(c);
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c);
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
    if (length >= 2 && length <= 3 && (name[0] == 'F' || name[0] == 'f') && name[1] != '0') {
        unsigned number = 0;
        for (size_t i = 1; i < length && number != 100; ++i)
            number = name[i] >= '0' && name[i] <= '9' ? number * 10 + static_cast<unsigned>(name[i] - '0') : 100;
        if (number >= 1 && number <= 24) return 0x70 + number - 1;
    }
    if (SameLetters(name, length, "NumLock")) return 0x90;
    if (SameLetters(name, length, "ScrollLock")) return 0x91;
    return 0;
}

// Modifiers and a key joined by '+': Ctrl+Alt+E, Shift+F9, F12. Each
// modifier (Ctrl or Control, Alt, Shift) at most once; a letter or a
// digit needs Ctrl or Alt with it, which is how the shell takes a hot key
// for one, since alone or with Shift it would be typing.
bool ParseHotKey(const char* value, bool, ShortcutParams* params) {
    unsigned modifiers = 0;
    for (const char* part = value;;) {
        while (*part == ' ') ++part;
        const char* end = std::strchr(part, '+');
        size_t length = end != nullptr ? static_cast<size_t>(end - part) : std::strlen(part);
        while (length > 0 && part[length - 1] == ' ') --length;
        if (end == nullptr) {
            const unsigned key = HotKeyCode(part, length);
            const bool typing = key < 0x70;
            if (key == 0 || (typing && (modifiers & (HOTKEYF_CONTROL | HOTKEYF_ALT)) == 0)) return false;
            params->hotKey = static_cast<uint16_t>(modifiers << 8 | key);
            return true;
        }
        static const unsigned flags[] = {HOTKEYF_CONTROL, HOTKEYF_CONTROL, HOTKEYF_ALT, HOTKEYF_SHIFT};
        const int index = WordIndex(part, length, {"Ctrl", "Control", "Alt", "Shift"});
        if (index < 0 || (modifiers & flags[index]) != 0) return false;
        modifiers |= flags[index];
        part = end + 1;
    }
}

bool ParseRunAsAdministrator(const char* value, bool, ShortcutParams* params) {
    const int index = WordIndex(value, std::strlen(value), {"no", "yes"});
    if (index < 0) return false;
    params->runAsAdministrator = index == 1;
    return true;
}

// The keys, in the order of enum Key: each one's name, whether its value
// may be long text, and its parser, which stores the value in its member
// of ShortcutParams. CreateShortcut hands each member to its setter.
struct KeyRule {
    const char* name;
    bool longText;
    bool (*parse)(const char* value, bool unicode, ShortcutParams* params);
};
const KeyRule kKeys[kKeyCount] = {
    {"Arguments", true, ParseArguments},
    {"Description", true, ParseDescription},
    {"IconIndex", false, ParseIconIndex},
    {"ShowCommand", false, ParseShowCommand},
    {"HotKey", false, ParseHotKey},
    {"RunAsAdministrator", false, ParseRunAsAdministrator},
};

// The key that a line sets, and where its value starts; kKeyCount for a
// line that sets none.
Key KeyOf(const char* line, const char** value) {
    const char* equals = std::strchr(line, '=');
    if (equals == nullptr) return kKeyCount;
    const char* begin = line;
    while (*begin == ' ') ++begin;
    const char* end = equals;
    while (end > begin && end[-1] == ' ') --end;
    for (int key = 0; key < kKeyCount; ++key) {
        if (SameLetters(begin, static_cast<size_t>(end - begin), kKeys[key].name)) {
            *value = equals + 1;
            return static_cast<Key>(key);
        }
    }
    return kKeyCount;
}

ParamsResult Result(ParamsStatus status, int line = 0, Key key = kKeyCount) { return {status, line, key}; }

// Reads the lines after the fields, one at a time, and sets the keys they
// give.
ParamsResult ReadKeyedLines(TextReader* in, ShortcutParams* params) {
    char line[kUnitBytes * kKeyedLineLength + 1];
    const bool unicode = params->unicode;
    for (int number = kFieldCount + 1; !in->ended; ++number) {
        const LineEnd end = ReadLine(in, line, kKeyedLineLength, true);
        if (end == kLineInvalid) return Result(kParamsInvalidText, number);
        const char* value = nullptr;
        const Key key = KeyOf(line, &value);
        if (key == kKeyCount) continue;
        if (end == kLineLong || (!kKeys[key].longText && Length(line, unicode) > kFieldLength))
            return Result(kParamsLineTooLong, number, key);
        if (Given(*params, key)) return Result(kParamsKeyGivenTwice, number, key);
        char text[sizeof line];
        std::strcpy(text, value);
        TrimSpaces(text);
        if (kKeys[key].longText && Length(text, unicode) > kLongTextLength)
            return Result(kParamsLineTooLong, number, key);
        if (!kKeys[key].parse(text, unicode, params)) return Result(kParamsValueRefused, number, key);
        params->keys |= 1u << key;
    }
    return Result(kParamsRead);
}

// The encoding its first bytes tell, which the reader then reads past.
Encoding ReadByteOrderMark(TextReader* in) {
    const size_t available = Available(in, 3);
    const unsigned char* const b = in->bytes;
    if (available >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        in->at = 3;
        return kUtf8;
    }
    if (available >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        in->at = 2;
        return kUtf16Le;
    }
    if (available >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        in->at = 2;
        return kUtf16Be;
    }
    return kAnsi;
}

ParamsResult ReadAll(TextReader* in, ShortcutParams* params) {
    in->encoding = ReadByteOrderMark(in);
    params->unicode = in->encoding != kAnsi;
    for (size_t line = 0; line < kFieldCount; ++line) {
        const LineEnd end = ReadLine(in, params->field[line], kFieldLength, false);
        if (end == kLineLong) return Result(kParamsLineTooLong, static_cast<int>(line + 1));
        if (end == kLineInvalid) return Result(kParamsInvalidText, static_cast<int>(line + 1));
    }
    return ReadKeyedLines(in, params);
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

bool Given(const ShortcutParams& params, Key key) { return (params.keys & (1u << key)) != 0; }

const char* KeyName(Key key) { return key < kKeyCount ? kKeys[key].name : ""; }

ParamsResult ReadShortcutParams(ByteSource source, ShortcutParams* params) {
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
    TextReader in = {};
    in.source = source;
    in.ahead = kNothing;
    const ParamsResult result = ReadAll(&in, params);
    if (in.failed) return Result(kParamsUnreadable);
    return result;
}

ParamsResult ReadShortcutParamsFromBytes(const unsigned char* bytes, size_t size, ShortcutParams* params) {
    Memory memory = {bytes, size};
    return ReadShortcutParams(ByteSource{ReadMemory, &memory}, params);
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
