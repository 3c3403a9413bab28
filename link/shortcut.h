// The shortcut itself, made by the shell's link object.
#pragma once

#include "shell_api.h"

// Has the shell's link object save a shortcut to `target` at `linkPath`.
// Returns the failure of creating the object or of asking it for its
// IPersistFile, or else the result of saving. `linkPath` must fit
// MAX_PATH characters.
HRESULT CreateShortcut(const char* target, const char* linkPath, const char* description,
                       const char* iconFile, const char* workingFolder);
