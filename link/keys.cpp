#include "keys.h"

#include <cstdio>
#include <cstring>

#include "shell_api.h"
#include "utf8.h"

namespace {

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

// A word of a value and what it stands for: one table for reading the
// value and for spelling it.
struct Word {
    const char* word;
    unsigned value;
};

// The first of the words that the text is, in any case; null for none.
template <size_t count>
const Word* FindWord(const char* text, size_t length, const Word (&words)[count]) {
    for (const Word& word : words)
        if (SameLetters(text, length, word.word)) return &word;
    return nullptr;
}

// The parsers of the keys' values: each stores what it reads, or returns
// false for a value the key cannot take. A text's length is checked
// before, by the key's rule.

bool ParseArguments(const char* value, bool, ShortcutParams* params) {
    std::strcpy(params->arguments, value);
    return true;
}

bool ParseDescription(const char* value, bool, ShortcutParams* params) {
    std::strcpy(params->description, value);
    return true;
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
const Word kShowCommands[] = {
    {"normal", SW_SHOWNORMAL},
    {"maximized", SW_SHOWMAXIMIZED},
    {"minimized", SW_SHOWMINNOACTIVE},
};

bool ParseShowCommand(const char* value, bool, ShortcutParams* params) {
    const Word* word = FindWord(value, std::strlen(value), kShowCommands);
    if (word == nullptr) return false;
    params->showCommand = static_cast<int>(word->value);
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

const Word kModifiers[] = {
    {"Ctrl", HOTKEYF_CONTROL},
    {"Control", HOTKEYF_CONTROL},
    {"Alt", HOTKEYF_ALT},
    {"Shift", HOTKEYF_SHIFT},
};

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
        const Word* modifier = FindWord(part, length, kModifiers);
        if (modifier == nullptr || (modifiers & modifier->value) != 0) return false;
        modifiers |= modifier->value;
        part = end + 1;
    }
}

const Word kYesOrNo[] = {{"no", 0}, {"yes", 1}};

bool ParseRunAsAdministrator(const char* value, bool, ShortcutParams* params) {
    const Word* word = FindWord(value, std::strlen(value), kYesOrNo);
    if (word == nullptr) return false;
    params->runAsAdministrator = word->value == 1;
    return true;
}

// The keys, in the order of enum Key: each one's name, the most
// characters of its value where it is text (on a line of up to
// kKeyedLineLength), 0 for a value on a line of up to kFieldLength, and
// its parser, which stores the value in its member of ShortcutParams.
// CreateShortcut hands each member to its setter.
struct KeyRule {
    const char* name;
    size_t longestText;
    bool (*parse)(const char* value, bool unicode, ShortcutParams* params);
};
const KeyRule kKeys[kKeyCount] = {
    {"Arguments", kLongTextLength, ParseArguments},
    {"Description", kDescriptionLength, ParseDescription},
    {"IconIndex", 0, ParseIconIndex},
    {"ShowCommand", 0, ParseShowCommand},
    {"HotKey", 0, ParseHotKey},
    {"RunAsAdministrator", 0, ParseRunAsAdministrator},
};

// The key that a line sets, and where its value starts; kKeyCount for a
// line that sets none.
Key KeyOf(const char* line, const char** value) {
    const char* equals = std::strchr(line, '=');
    if (equals == nullptr) return kKeyCount;
    const char* begin = line;
    while (*begin == ' ' || *begin == '\t') ++begin;
    const char* end = equals;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t')) --end;
    for (int key = 0; key < kKeyCount; ++key) {
        if (SameLetters(begin, static_cast<size_t>(end - begin), kKeys[key].name)) {
            *value = equals + 1;
            return static_cast<Key>(key);
        }
    }
    return kKeyCount;
}

ParamsResult Result(ParamsStatus status, int line = 0, Key key = kKeyCount) { return {status, line, key}; }

}  // namespace

const char* KeyName(Key key) { return key < kKeyCount ? kKeys[key].name : ""; }

ParamsResult ReadKeyedLines(TextReader* in, ShortcutParams* params) {
    char line[kUnitBytes * kKeyedLineLength + 1];
    const bool unicode = params->unicode;
    for (int number = kFieldCount + 1; !in->ended; ++number) {
        const LineEnd end = ReadLine(in, line, kKeyedLineLength, true);
        if (end == kLineInvalid) return Result(kParamsInvalidText, number);
        // A line that the read limit cuts is not read: what follows might
        // change its value. Only what was read of it can already be too
        // long for its key.
        const bool cut = end == kLineCut;
        const char* value = nullptr;
        const Key key = KeyOf(line, &value);
        if (key == kKeyCount) {
            if (cut) break;
            continue;
        }
        const KeyRule& rule = kKeys[key];
        if (end == kLineLong || (rule.longestText == 0 && Length(line, unicode) > kFieldLength))
            return Result(kParamsLineTooLong, number, key);
        if (!cut && Given(*params, key)) return Result(kParamsKeyGivenTwice, number, key);
        char text[sizeof line];
        std::strcpy(text, value);
        TrimSpaces(text);
        if (rule.longestText != 0 && Length(text, unicode) > rule.longestText)
            return Result(kParamsLineTooLong, number, key);
        if (cut) break;
        if (!rule.parse(text, unicode, params)) return Result(kParamsValueRefused, number, key);
        params->keys |= 1u << key;
    }
    return Result(kParamsRead);
}

bool SpellShowCommand(int showCommand, const char** word) {
    for (const Word& show : kShowCommands) {
        if (static_cast<int>(show.value) == showCommand) {
            *word = show.word;
            return true;
        }
    }
    return false;
}

bool SpellHotKey(uint16_t hotKey, char* text, size_t size) {
    const unsigned key = hotKey & 0xFF, modifiers = hotKey >> 8;
    char name[16];
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))
        std::snprintf(name, sizeof name, "%c", static_cast<char>(key));
    else if (key >= 0x70 && key <= 0x87)
        std::snprintf(name, sizeof name, "F%u", key - 0x70 + 1);
    else if (key == 0x90 || key == 0x91)
        std::snprintf(name, sizeof name, "%s", key == 0x90 ? "NumLock" : "ScrollLock");
    else
        return false;
    const bool typing = key < 0x70;
    if ((modifiers & ~(HOTKEYF_SHIFT | HOTKEYF_CONTROL | HOTKEYF_ALT)) != 0 ||
        (typing && (modifiers & (HOTKEYF_CONTROL | HOTKEYF_ALT)) == 0))
        return false;
    const int written = std::snprintf(text, size, "%s%s%s%s", modifiers & HOTKEYF_CONTROL ? "Ctrl+" : "",
                                      modifiers & HOTKEYF_ALT ? "Alt+" : "", modifiers & HOTKEYF_SHIFT ? "Shift+" : "",
                                      name);
    return written > 0 && static_cast<size_t>(written) < size;
}
