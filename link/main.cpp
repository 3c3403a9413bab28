// link: reads a four-line parameter file and writes a shell shortcut (.lnk)
// onto a desktop.
//
//   link ParameterFile [U]
//
// The lines are the shortcut's name, its target, its icon file and its
// working folder. With U (or anything beginning with U or u) the shortcut
// goes to the current user's desktop, otherwise to the one all users share.
#include <cstdarg>
#include <cstdio>

#include "desktop.h"
#include "params.h"
#include "shell_api.h"
#include "shortcut.h"
#include "startup.h"

namespace {

void PrintLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

// Reads the bytes of the parameter file that can matter; false when it
// cannot be opened or read.
bool ReadParamsFile(const char* name, unsigned char* bytes, size_t* size) {
    FILE* file = std::fopen(name, "rb");
    if (file == nullptr) return false;
    *size = std::fread(bytes, 1, kParamsBytes, file);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return !failed;
}

}  // namespace

int main(int argc, char** argv) {
    IgnoreWriteSignals();
    OpenStandardStreams();
    if (argc < 2) {
        PrintLine("Bad number of parameters.");
        return 1;
    }
    const char* paramsName = argv[1];

    unsigned char bytes[kParamsBytes];
    size_t size = 0;
    if (!ReadParamsFile(paramsName, bytes, &size)) {
        PrintLine("I can't open input file: \"%s\".", paramsName);
        return 2;
    }
    ShortcutParams params;
    if (const int line = ReadShortcutParams(bytes, size, &params)) {
        PrintLine("Line %d of \"%s\" is too long.", line, paramsName);
        return 5;
    }
    TrimSpaces(params.name);
    TrimSpaces(params.target);
    TrimSpaces(params.iconFile);
    TrimSpaces(params.workingFolder);
    if (!IsShortcutName(params.name)) {
        PrintLine("Bad shortcut name in \"%s\".", paramsName);
        return 5;
    }

    char folder[MAX_PATH + 1];
    if (FAILED(FindDesktopFolder(WantsUserDesktop(argc > 2 ? argv[2] : nullptr), folder)))
        return 3;

    char linkPath[2 * MAX_PATH + 8];
    const int length = std::snprintf(linkPath, sizeof linkPath, "%s%c%s.lnk", folder,
                                     kPathSeparator, params.name);
    // A path that does not fit is never cut short.
    if (length > MAX_PATH ||
        FAILED(CreateShortcut(params.target, linkPath, params.name, params.iconFile,
                              params.workingFolder))) {
        PrintLine("I can't create shortcut: \"%s\".", linkPath);
        return 4;
    }
    return 0;
}
