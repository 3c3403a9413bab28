// A shortcut read back through the shell's link object, and written as
// the parameter file that makes it (--print).
#pragma once

#include <cstddef>

#include "params_writer.h"
#include "shell_api.h"

// The most bytes of a link file that are read: a larger file is no link.
const size_t kShortcutReadLimit = 1 << 20;

enum ReadResult {
    kLinkRead,
    kLinkUnreadable,      // the file cannot be opened or read
    kLinkNotAShortcut,    // it holds more than kShortcutReadLimit bytes, or the link object cannot load them
};

// Has the link object load the file that `path` names (as FileArgument
// gives it), read once: a file on a disk by its name, anything else (a
// pipe, a FIFO, a device) from a stream of its bytes, read here; and
// gives its properties: the target as stored, with its
// variables unexpanded (the environment block's path where there is one),
// the strings, the icon file (its block's path where there is one), the
// icon index, the show command, the hot key and the RunAsUser flag.
ReadResult ReadShortcut(const char* path, ShortcutProperties* properties);

// Has the link object load the `size` bytes of a link file, from a
// stream over them.
HRESULT LoadLinkBytes(IShellLinkW* link, const unsigned char* bytes, size_t size);

// The properties of the link that the link object has loaded, as
// ReadShortcut gives them (a folder's path without a separator after it);
// *attributes the target's attributes that the link holds. The first
// failure of a getter.
HRESULT LinkProperties(IShellLinkW* link, ShortcutProperties* properties, DWORD* attributes);

// Writes the text of a parameter file, `units` UTF-16 units, to standard
// output so that link reads it back whole: to a console through its wide
// interface (on Windows); otherwise in the ANSI code page where each of
// its characters is one byte of it and comes back as itself (so that the
// lines' limits count the same), else in UTF-8 with its byte order mark.
// False when not all of it was written.
bool WriteParamsText(const WCHAR* text, size_t units);
