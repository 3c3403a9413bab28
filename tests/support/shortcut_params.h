// Parameters of a shortcut for the tests, field by field.
#pragma once

#include <cstring>

#include "params.h"

inline ShortcutParams MakeParams(const char* name, const char* target, const char* iconFile = "",
                                 const char* workingFolder = "") {
    ShortcutParams params;
    const char* values[kFieldCount] = {};
    values[kName] = name;
    values[kTarget] = target;
    values[kIconFile] = iconFile;
    values[kWorkingFolder] = workingFolder;
    for (size_t i = 0; i < kFieldCount; ++i) {
        std::strncpy(params.field[i], values[i], kFieldLength);
        params.field[i][kFieldLength] = '\0';
    }
    return params;
}
