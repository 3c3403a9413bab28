// The parameter file of link: text lines, the first four one field each,
// in the order of the table of fields; from the fifth on, lines Key=Value
// that set more of the link, in the table of keys.
#pragma once

#include <cstddef>
#include <cstdint>

const size_t kFieldLength = 260;  // characters a field holds, without its NUL

// A file without a byte order mark is ANSI text: a character is a byte.
// A file with one is Unicode text, kept as UTF-8 and counted in UTF-16
// units, as Windows counts a string: a unit takes at most three bytes.
const size_t kUnitBytes = 3;
const size_t kFieldBytes = kUnitBytes * kFieldLength;

// Arguments and a description may be as long as the link object takes
// them: INFOTIPSIZE (1024) characters with the terminator.
const size_t kLongTextLength = 1023;
const size_t kLongTextBytes = kUnitBytes * kLongTextLength;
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

// The keys of the lines after the fields; see kKeys in params.cpp.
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
    char description[kLongTextBytes + 1];  // without it, the name is the description
    int iconIndex;                         // 0 unless given
    int showCommand;                       // an SW_ value, when given
    uint16_t hotKey;                       // the key in the low byte, HOTKEYF_ modifiers in the high
    bool runAsAdministrator;
};

bool Given(const ShortcutParams& params, Key key);

// The key's name as the parameter file spells it: "HotKey".
const char* KeyName(Key key);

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

// The most bytes of a parameter file that are read: what lies past them
// is not, as no line after the fourth was before there were keyed lines,
// so that a file that never ends (a pipe, a device) is read as far.
const size_t kParamsReadLimit = 1 << 20;

// Where the reader takes a file's bytes: `read` stores up to `size` bytes
// in `buffer` and returns how many, 0 at the end of the file; it sets
// *failed when the end was a failure.
struct ByteSource {
    size_t (*read)(void* from, unsigned char* buffer, size_t size, bool* failed);
    void* from;
};

// Reads the parameter file as text. Its first bytes tell the encoding: EF
// BB BF is UTF-8, FF FE UTF-16LE, FE FF UTF-16BE, and the mark is not
// text; without one the bytes are the ANSI code page's, taken as they are.
// CR LF reads as LF, a character 0x1A ends the file, the LF ending a line
// is not stored, and after the end of the file every field is empty.
// Nothing else is changed: a lone CR, a tab or a NUL is stored like any
// character, so a field's text ends at a NUL. A field takes a line of at
// most kFieldLength characters; a longer line is refused.
//
// The lines after the fields that begin with a key and '=' (the key in any
// case, spaces around it) set it, each key once, to the rest of the line
// without the spaces at its ends (a value of spaces only stays as it is);
// such a line holds at most kFieldLength characters, or a value of at most
// kLongTextLength for Arguments and Description. Every other line after
// the fields is ignored, and so is what lies past the first
// kParamsReadLimit bytes. The first fault found ends the reading; every
// field is a string afterwards either way.
ParamsResult ReadShortcutParams(ByteSource source, ShortcutParams* params);

// The same, from `size` bytes in memory.
ParamsResult ReadShortcutParamsFromBytes(const unsigned char* bytes, size_t size, ShortcutParams* params);

// Removes the spaces (only 0x20) at the start and at the end of a line. A
// line of spaces only stays as it is.
void TrimSpaces(char* line);

// Trims every field.
void TrimFields(ShortcutParams* params);

// Whether the name can name the shortcut's file, here and on Windows: it
// holds no path separator, no character that a Windows file name cannot
// hold (< > : " | ? * and the characters 1-31), and is no Windows device
// name (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, COM and LPT followed by
// a superscript 1, 2 or 3, CONIN$, CONOUT$, in any case, alone or before a
// dot). `codePage` is the name's: CP_ACP, or CP_UTF8 for Unicode text.
bool IsShortcutName(const char* name, unsigned codePage);
