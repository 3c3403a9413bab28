// The parameter file that makes a given shortcut, as --print writes it:
// beside the reading of one (params.h, keys.h), which takes it back.
#pragma once

#include <cstddef>

#include "shell_api.h"

// The most UTF-16 units a string of a link file holds, with a NUL: its
// counts are 16-bit.
const size_t kLinkStringUnits = 65536;

// A shortcut's properties as its link object gives them, in UTF-16.
struct ShortcutProperties {
    WCHAR target[kLinkStringUnits];
    WCHAR description[kLinkStringUnits];
    WCHAR workingFolder[kLinkStringUnits];
    WCHAR arguments[kLinkStringUnits];
    WCHAR iconFile[kLinkStringUnits];
    int iconIndex;
    int showCommand;
    WORD hotKey;
    bool runAsAdministrator;
};

// The most UTF-16 units of the text of ParamsTextOf: five strings and
// their keys, a name, line ends.
const size_t kParamsTextUnits = 6 * kLinkStringUnits + 256;

// The shortcut's name that a link file gives: its file name (after the
// last separator) without ".lnk", in any case. False when it does not fit
// `size` bytes.
bool ShortcutNameOf(const char* path, char* name, size_t size);

// What ParamsTextOf made: the text's length in units, 0 when it does not
// fit; or the first line that holds more characters than a parameter
// file takes on it (the name 260, a path 259, the arguments 1023, the
// description 259, in UTF-16 units), and no text.
struct ParamsText {
    size_t units;
    int longLine;
};

// The text of the parameter file that makes the shortcut `name` (UTF-8)
// with these properties, into `text` (`size` units, with a NUL): the name,
// the target, the icon file and the working folder, then a keyed line for
// each property that is not its default (the description the name's), in
// the spelling the keys take. A line ends as the platform's do (kLineEnd),
// or with CR LF where its text ends with a CR, which the line keeps so;
// a line end or a 0x1A inside a text, which a line cannot hold, becomes a
// space.
ParamsText ParamsTextOf(const char* name, const ShortcutProperties& properties, WCHAR* text, size_t size);
