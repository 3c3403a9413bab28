// link: reads a parameter file and writes a shell shortcut (.lnk) onto a
// desktop.
//
//   link ParameterFile [U]
//   link --help | --version
//
// The first four lines are the shortcut's name, its target, its icon file
// and its working folder; lines after them may set more (Key=Value). With
// U (or anything beginning with U or u) the shortcut goes to the current
// user's desktop, otherwise to the one all users share.
#include <cstdio>
#include <cstring>

#include "console.h"
#include "desktop.h"
#include "keys.h"
#include "messages.h"
#include "params.h"
#include "shell_api.h"
#include "shortcut.h"
#include "startup.h"
#include "utf8.h"

namespace {

// The shortcut's path as it is formed: the folder, a separator, the name
// and ".lnk", before its length is checked.
const int kLinkPathBytes = static_cast<int>(kPathBytes + kFieldBytes + 8);

int Help(bool outputOpen) {
    PrintLine(kHelpUsage, LINK_PROGRAM);
    for (const char* line : kDesktopHelp) PrintLine("%s", line);
    for (const char* line : kFileHelp) PrintLine("%s", line);
    PrintLine("The manual: %s", LINK_MANUAL);
    return TextWritten(outputOpen, kTextNotWritten.code);
}

size_t ReadFrom(void* from, unsigned char* buffer, size_t size, bool* failed) {
    FILE* file = static_cast<FILE*>(from);
    const size_t got = std::fread(buffer, 1, size, file);
    if (got == 0 && std::ferror(file) != 0) *failed = true;
    return got;
}

// Reads the parameter file; kParamsUnreadable when it cannot be opened or
// read.
ParamsResult ReadParamsFile(const char* name, ShortcutParams* params) {
    FILE* file = OpenFileToRead(name);
    if (file == nullptr) return {kParamsUnreadable, 0, kKeyCount};
    const ParamsResult result = ReadShortcutParams(ByteSource{ReadFrom, file}, params);
    std::fclose(file);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    IgnoreWriteSignals();
    const bool outputOpen = OpenStandardStreams();
    if (argc == 2 && IsHelpOption(argv[1])) return Help(outputOpen);
    if (argc == 2 && IsVersionOption(argv[1])) {
        PrintLine("%s %s", LINK_PROGRAM, PROJECT_VERSION_TEXT);
        return TextWritten(outputOpen, kTextNotWritten.code);
    }
    if (argc < 2) return Print(kBadNumberOfParameters);
    const char* paramsName = ShownName(FileArgument(argv, 1));

    ShortcutParams params;
    const ParamsResult read = ReadParamsFile(FileArgument(argv, 1), &params);
    switch (read.status) {
    case kParamsUnreadable:
        return Print(kCantOpenParams, paramsName);
    case kParamsLineTooLong:
        return Print(kLineTooLong, paramsName, read.line);
    case kParamsInvalidText:
        return Print(kInvalidText, paramsName, read.line);
    case kParamsValueRefused:
        return Print(kValueRefused, paramsName, read.line, KeyName(read.key));
    case kParamsKeyGivenTwice:
        return Print(kKeyGivenTwice, paramsName, read.line, KeyName(read.key));
    case kParamsRead:
        break;
    }
    TrimFields(&params);
    const UINT codePage = params.unicode ? CP_UTF8 : CP_ACP;
    if (!IsShortcutName(params.field[kName], codePage)) return Print(kBadShortcutName, paramsName);

    char folder[kPathBytes];
    if (FAILED(FindDesktopFolder(WantsUserDesktop(argc > 2 ? argv[2] : nullptr), params.unicode, folder)))
        return Print(kNoDesktop);

    char linkPath[kLinkPathBytes];
    std::snprintf(linkPath, sizeof linkPath, "%s%c%s.lnk", folder, kPathSeparator, params.field[kName]);
    // A path that does not fit is never cut short. It counts bytes of the
    // ANSI code page, or UTF-16 units of Unicode text.
    const size_t length = params.unicode ? Utf16Units(linkPath) : std::strlen(linkPath);
    if (length > static_cast<size_t>(MAX_PATH) || FAILED(CreateShortcut(params, linkPath)))
        return Print(kCantCreateShortcut, params.unicode ? ShownName(linkPath) : linkPath);
    return Print(kDone);
}
