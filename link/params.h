// The parameter file of link: text lines, one field each, in the order of
// the table of fields.
#pragma once

#include <cstddef>

const size_t kFieldLength = 260;  // characters a field holds, without its NUL

// The fields, in the order of their lines.
enum Field {
    kName,           // the shortcut's file name and description
    kTarget,         // the path the shortcut points to
    kIconFile,       // the file that holds its icon, index 0
    kWorkingFolder,  // the folder the target starts in
    kFieldCount,
};

struct ShortcutParams {
    char field[kFieldCount][kFieldLength + 1];
};

// The most bytes of a parameter file that can matter: a line of a full
// field for each field, each ended by CR LF, and a CR that might begin the
// next pair.
const size_t kParamsBytes = kFieldCount * (kFieldLength + 2) + 2;

// Reads the fields from the first bytes of a parameter file, as text: CR
// LF reads as LF, a byte 0x1A ends the file, the LF ending a line is not
// stored, and after the end of the file every field is empty. Nothing else
// is changed: a lone CR, a tab or a NUL is stored like any character, so a
// field's text ends at a NUL. Returns 0, or the number of the first line
// that holds more than kFieldLength characters. Every field is a string
// afterwards either way.
int ReadShortcutParams(const unsigned char* bytes, size_t size, ShortcutParams* params);

// Removes the spaces (only 0x20) at the start and at the end of a line. A
// line of spaces only stays as it is.
void TrimSpaces(char* line);

// Trims every field.
void TrimFields(ShortcutParams* params);

// Whether the name can name the shortcut's file, here and on Windows: it
// holds no path separator, no character that a Windows file name cannot
// hold (< > : " | ? * and the bytes 1-31), and is no Windows device name
// (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, COM and LPT followed by a
// superscript 1, 2 or 3, CONIN$, CONOUT$, in any case, alone or before a
// dot).
bool IsShortcutName(const char* name);
