// Parameters of a shortcut for the tests, field by field; a field not
// given is empty, and no key is given.
#pragma once

#include <cstring>

#include "params.h"
#include "shell_api.h"

inline ShortcutParams MakeParams(const char* name, const char* target, const char* iconFile = "",
                                 const char* workingFolder = "") {
    ShortcutParams params = {};
    const char* values[kFieldCount] = {};
    values[kName] = name;
    values[kTarget] = target;
    values[kIconFile] = iconFile;
    values[kWorkingFolder] = workingFolder;
    for (size_t i = 0; i < kFieldCount; ++i) {
        std::strncpy(params.field[i], values[i] != nullptr ? values[i] : "", kFieldBytes);
        params.field[i][kFieldBytes] = '\0';
    }
    params.showCommand = SW_SHOWNORMAL;
    return params;
}
