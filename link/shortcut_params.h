// What a parameter file gives: the shortcut's fields, in the order of
// their lines, and the properties its keyed lines set. The fields' reader
// (params.h) fills the one, the keyed lines' reader (keys.h) the other.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text_reader.h"

const size_t kFieldLength = 260;  // characters a field holds, without its NUL
// A path Windows can open holds at most MAX_PATH characters with its NUL:
// the target, the icon file and the working folder are no longer.
const size_t kPathLength = 259;

// A file without a byte order mark is ANSI text: a character is a byte.
// A file with one is Unicode text, kept as UTF-8 and counted in UTF-16
// units, as Windows counts a string.
const size_t kFieldBytes = kUnitBytes * kFieldLength;

// Arguments may be as long as the link object takes them: INFOTIPSIZE
// (1024) characters with the terminator.
const size_t kLongTextLength = 1023;
const size_t kLongTextBytes = kUnitBytes * kLongTextLength;
// Windows reads at most 260 characters of a link's description (as of its
// relative path and its working folder), the 260th as the end, and reads
// the rest of the link from there on: a description holds 259.
const size_t kDescriptionLength = 259;
// What is kept of a line after the fields: room for a key, '=' and spaces
// around a long value.
const size_t kKeyedLineLength = kLongTextLength + 64;

// The fields, in the order of their lines.
enum Field {
    kName,           // the shortcut's file name, and its description
    kTarget,         // the path the shortcut points to
    kIconFile,       // the file that holds its icon
    kWorkingFolder,  // the folder the target starts in
    kFieldCount,
};

// The keys of the lines after the fields; see kKeys in keys.cpp.
enum Key {
    kArguments,
    kDescription,
    kIconIndex,
    kShowCommand,
    kHotKey,
    kRunAsAdministrator,
    kKeyCount,
};

struct ShortcutParams {
    bool unicode;  // the file has a byte order mark: the text is UTF-8
    char field[kFieldCount][kFieldBytes + 1];
    unsigned keys;  // a bit (1 << key) for each key given
    char arguments[kLongTextBytes + 1];
    char description[kUnitBytes * kDescriptionLength + 1];  // without it, the name is the description
    int iconIndex;                         // 0 unless given
    int showCommand;                       // an SW_ value, when given
    uint16_t hotKey;                       // the key in the low byte, HOTKEYF_ modifiers in the high
    bool runAsAdministrator;
};

inline bool Given(const ShortcutParams& params, Key key) { return (params.keys & (1u << key)) != 0; }

enum ParamsStatus {
    kParamsRead,
    kParamsUnreadable,      // the file could not be read
    kParamsLineTooLong,     // `line` holds more than its limit
    kParamsInvalidText,     // `line` holds a sequence its encoding does not have
    kParamsValueRefused,    // `line` gives `key` a value it cannot take
    kParamsKeyGivenTwice,   // `line` gives `key` again
};

struct ParamsResult {
    ParamsStatus status;
    int line;  // counted from 1, the byte order mark not part of the first
    Key key;
};
