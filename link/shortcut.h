// The shortcut itself, made by the shell's link object.
#pragma once

#include "shortcut_params.h"
#include "shell_api.h"

// Has the shell's link object save a shortcut at `linkPath` with the
// fields of the parameter file (the target, the name as its description,
// the working folder and the icon file) and the keys it gave. ANSI text
// goes through IShellLinkA, Unicode text through IShellLinkW; `linkPath`
// is in the ANSI code page, or in UTF-8 when `pathInUtf8`. Returns the
// failure of creating the object, of setting a key or of asking it for an
// interface, or else the result of saving. `linkPath` must fit MAX_PATH
// characters.
HRESULT CreateShortcut(const ShortcutParams& params, const char* linkPath, bool pathInUtf8);
