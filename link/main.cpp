// link: reads a parameter file of four lines and writes a shell shortcut
// (.lnk) onto a desktop.
//
//   link ParameterFile [U]
//   link --help | --version
//
// The lines are the shortcut's name, its target, its icon file and its
// working folder. With U (or anything beginning with U or u) the shortcut
// goes to the current user's desktop, otherwise to the one all users share.
#include <cstdio>

#include "console.h"
#include "desktop.h"
#include "messages.h"
#include "params.h"
#include "shell_api.h"
#include "shortcut.h"
#include "startup.h"

namespace {

int Help() {
    PrintLine(kHelp[0], LINK_PROGRAM);
    for (size_t i = 1; i < sizeof kHelp / sizeof kHelp[0]; ++i) PrintLine("%s", kHelp[i]);
    PrintLine("The manual: %s", LINK_MANUAL);
    return 0;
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
    if (argc == 2 && IsHelpOption(argv[1])) return Help();
    if (argc == 2 && IsVersionOption(argv[1])) {
        PrintLine("%s %s", LINK_PROGRAM, PROJECT_VERSION_TEXT);
        return 0;
    }
    if (argc < 2) return Print(kBadNumberOfParameters);
    const char* paramsName = argv[1];

    unsigned char bytes[kParamsBytes];
    size_t size = 0;
    if (!ReadParamsFile(paramsName, bytes, &size)) return Print(kCantOpenParams, paramsName);
    ShortcutParams params;
    if (const int line = ReadShortcutParams(bytes, size, &params))
        return Print(kLineTooLong, paramsName, line);
    TrimFields(&params);
    if (!IsShortcutName(params.field[kName])) return Print(kBadShortcutName, paramsName);

    char folder[MAX_PATH + 1];
    if (FAILED(FindDesktopFolder(WantsUserDesktop(argc > 2 ? argv[2] : nullptr), folder)))
        return Print(kNoDesktop);

    char linkPath[2 * MAX_PATH + 8];
    const int length = std::snprintf(linkPath, sizeof linkPath, "%s%c%s.lnk", folder,
                                     kPathSeparator, params.field[kName]);
    // A path that does not fit is never cut short.
    if (length > MAX_PATH || FAILED(CreateShortcut(params, linkPath)))
        return Print(kCantCreateShortcut, linkPath);
    return Print(kDone);
}
