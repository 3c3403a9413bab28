// The shortcut itself, made by the shell's link object.
#pragma once

#include "params.h"
#include "shell_api.h"

// Has the shell's link object save a shortcut at `linkPath` with the
// fields of the parameter file: the target, the name as its description,
// the working folder and the icon file. Returns the failure of creating
// the object or of asking it for its IPersistFile, or else the result of
// saving. `linkPath` must fit MAX_PATH characters.
HRESULT CreateShortcut(const ShortcutParams& params, const char* linkPath);
