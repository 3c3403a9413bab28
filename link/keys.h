// The keyed lines of a parameter file, after its fields: Key=Value, each
// key at most once, in the table of keys (keys.cpp).
#pragma once

#include "shortcut_params.h"
#include "text_reader.h"

// The key's name as the parameter file spells it: "HotKey".
const char* KeyName(Key key);

// Reads the lines after the fields to the end of the text and sets the
// keys they give. A line that begins with a key and '=' (the key in any
// case, spaces or tabs around it) sets it to the rest of the line without the
// spaces at its ends (a value of spaces only stays as it is); such a line
// holds at most kFieldLength characters, or a value of at most
// kLongTextLength for Arguments and kDescriptionLength for Description.
// Every other line is ignored. A line that the read limit cuts is not
// read, unless what was read of it is already too long for its key. The
// first fault found ends the reading.
ParamsResult ReadKeyedLines(TextReader* in, ShortcutParams* params);

// The values as a keyed line spells them, which its parser takes back: a
// show command's word ("maximized"), a hot key's ("Ctrl+Alt+E"). False
// for a value that no line can give: a show command but normal,
// maximized and minimized, a hot key of another key, or a letter or a
// digit without Ctrl or Alt.
bool SpellShowCommand(int showCommand, const char** word);
bool SpellHotKey(uint16_t hotKey, char* text, size_t size);
