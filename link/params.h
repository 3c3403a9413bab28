// The parameter file of link: text lines, the first four one field each,
// in the order of the table of fields; from the fifth on, lines Key=Value
// that set more of the link, in the table of keys.
#pragma once

#include "shortcut_params.h"
#include "text_reader.h"

// Reads the parameter file as text (text_reader.h), at most `limit` bytes
// of it: its first lines are the fields, in their order, and after the
// end of the file every field is empty. A field's text ends at a NUL. A
// field takes a line of at most kFieldLength characters, a path (the
// target, the icon file, the working folder) at most kPathLength; a
// longer line is refused. Then the keyed lines' reader (keys.h) reads
// the lines after the fields. The first fault found ends the reading;
// every field is a string afterwards either way.
ParamsResult ReadShortcutParams(ByteSource source, ShortcutParams* params, size_t limit = kParamsReadLimit);

// The same, from `size` bytes in memory.
ParamsResult ReadShortcutParamsFromBytes(const unsigned char* bytes, size_t size, ShortcutParams* params,
                                         size_t limit = kParamsReadLimit);

// Trims every field.
void TrimFields(ShortcutParams* params);

// Whether the name can name the shortcut's file, here and on Windows: it
// holds no path separator, no character that a Windows file name cannot
// hold (< > : " | ? * and the characters 1-31), and is no Windows device
// name (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, COM and LPT followed by
// a superscript 1, 2 or 3, CONIN$, CONOUT$, in any case, alone or before a
// dot). `codePage` is the name's: CP_ACP, or CP_UTF8 for Unicode text.
bool IsShortcutName(const char* name, unsigned codePage);
