// link: reads a parameter file and writes a shell shortcut (.lnk) onto a
// desktop, or into a folder; or reads a shortcut back as the parameter
// file that makes it.
//
//   link ParameterFile [U]
//   link --folder DIR ParameterFile
//   link --print LinkFile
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
#include "params_writer.h"
#include "print.h"
#include "shell_api.h"
#include "shortcut.h"
#include "startup.h"
#include "utf8.h"

namespace {

// The most bytes of a folder named: more than any path Windows or POSIX opens.
const size_t kFolderBytes = 32768;

int Usage() {
    for (const char* line : kUsage) PrintLine(line, LINK_PROGRAM);
    return kUsageCode;
}

// The keys' names, as many to a line as fit, indented.
void PrintKeyNames() {
    char line[80] = "";
    size_t length = 0;
    for (int key = 0; key < kKeyCount; ++key) {
        const char* name = KeyName(static_cast<Key>(key));
        if (length > 0 && length + 1 + std::strlen(name) > 74) {
            PrintLine("  %s", line);
            length = 0;
        }
        length += static_cast<size_t>(std::snprintf(line + length, sizeof line - length, "%s%s", length > 0 ? " " : "", name));
    }
    if (length > 0) PrintLine("  %s", line);
}

int Help(bool outputOpen) {
    for (const char* line : kUsage) PrintLine(line, LINK_PROGRAM);
    for (const char* line : kDesktopHelp) PrintLine("%s", line);
    for (const char* line : kFileHelp) PrintLine("%s", line);
    PrintKeyNames();
    for (const char* line : kOptionHelp) PrintLine("%s", line);
    PrintLine("The manual: %s", LINK_MANUAL);
    return TextWritten(outputOpen, kTextNotWritten.code);
}

// What the command line asks for. Options come first: --folder DIR,
// --print, and "--", which ends them; any other word is the file's name.
struct Command {
    int folder = 0;      // the index of DIR, 0 for the desktop
    bool print = false;  // --print: the file is a link, to be read back
    bool options = false;
    int file = 0;        // the index of the file named, 0 for none
    const char* choice = nullptr;  // the desktop's choice (U), with no option
};

// False for a command line of options that make none of the forms.
bool ReadCommand(int argc, char** argv, Command* command) {
    int i = 1;
    for (; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            ++i;
            break;
        }
        if (std::strcmp(argv[i], "--folder") == 0) {
            if (command->folder != 0 || i + 1 >= argc) return false;
            command->folder = ++i;
        } else if (std::strcmp(argv[i], "--print") == 0) {
            if (command->print) return false;
            command->print = true;
        } else {
            break;
        }
        command->options = true;
    }
    if (i < argc) command->file = i;
    if (!command->options) {
        command->choice = i + 1 < argc ? argv[i + 1] : nullptr;  // further arguments are ignored, as always
        return true;
    }
    // With an option, its form whole: one file, and no U.
    return i == argc - 1 && !(command->print && command->folder != 0);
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

// --print: the parameter file of the link the file names, which reads
// back whole: the name is the file's, as the platform names files, a
// valid shortcut name once its line is read back; every line holds no
// more than a parameter file takes on it. Code 4 when the text did not
// reach standard output, closed or failing.
int PrintShortcut(const char* file, const char* shown, bool outputOpen) {
    static ShortcutProperties properties;
    switch (ReadShortcut(file, &properties)) {
    case kLinkUnreadable:
        return Print(kCantOpenParams, shown);
    case kLinkNotAShortcut:
        return Print(kNotAShortcut, shown);
    case kLinkRead:
        break;
    }
    static char name[kFolderBytes];
    if (!ShortcutNameOf(file, name, sizeof name) || !IsUtf8(name)) return Print(kBadShortcutName, shown);
    if (Utf16Units(name) > kFieldLength) return Print(kTooLongToPrint, shown, 1);
    char read[kFieldBytes + 1];
    std::strcpy(read, name);
    TrimSpaces(read);
    if (!IsShortcutName(read, CP_UTF8)) return Print(kBadShortcutName, shown);
    static WCHAR text[kParamsTextUnits];
    const ParamsText made = ParamsTextOf(name, properties, text, kParamsTextUnits);
    if (made.longLine != 0) return Print(kTooLongToPrint, shown, made.longLine);
    return made.units > 0 && outputOpen && WriteParamsText(text, made.units) ? Print(kDone) : kTextNotWritten.code;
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
    Command command;
    if (!ReadCommand(argc, argv, &command)) return Usage();
    if (command.file == 0) return Print(kBadNumberOfParameters);
    const char* fileName = ShownName(FileArgument(argv, command.file));
    if (command.print) return PrintShortcut(FileArgument(argv, command.file), fileName, outputOpen);

    ShortcutParams params;
    const ParamsResult read = ReadParamsFile(FileArgument(argv, command.file), &params);
    switch (read.status) {
    case kParamsUnreadable:
        return Print(kCantOpenParams, fileName);
    case kParamsLineTooLong:
        return Print(kLineTooLong, fileName, read.line);
    case kParamsInvalidText:
        return Print(kInvalidText, fileName, read.line);
    case kParamsValueRefused:
        return Print(kValueRefused, fileName, read.line, KeyName(read.key));
    case kParamsKeyGivenTwice:
        return Print(kKeyGivenTwice, fileName, read.line, KeyName(read.key));
    case kParamsRead:
        break;
    }
    TrimFields(&params);
    const UINT codePage = params.unicode ? CP_UTF8 : CP_ACP;
    if (!IsShortcutName(params.field[kName], codePage)) return Print(kBadShortcutName, fileName);

    // The shortcut's path: the folder, a separator, the name and ".lnk".
    // In a folder named, it is UTF-8, as the folder's name comes.
    const char* folder = command.folder != 0 ? FileArgument(argv, command.folder) : nullptr;
    if (folder != nullptr && !IsFolder(folder)) return Print(kNoFolder, ShownName(folder));
    static char linkPath[kFolderBytes + kFieldBytes + 8];
    const bool inUtf8 = folder != nullptr || params.unicode;
    if (folder != nullptr) {
        // A folder's path longer than a path can be is too long a path.
        if (!PathInFolder(folder, params, linkPath, sizeof linkPath))
            return Print(kCantCreateShortcut, ShownName(folder));
    } else {
        char desktop[kPathBytes];
        if (FAILED(FindDesktopFolder(WantsUserDesktop(command.choice), params.unicode, desktop)))
            return Print(kNoDesktop);
        std::snprintf(linkPath, sizeof linkPath, "%s%c%s.lnk", desktop, kPathSeparator, params.field[kName]);
    }
    // A path that does not fit is never cut short. It counts UTF-16 units,
    // as Windows counts a path: the path as the platform converts it.
    const int units = MultiByteToWideChar(inUtf8 ? CP_UTF8 : CP_ACP, 0, linkPath, -1, nullptr, 0) - 1;
    if (units < 0 || units > MAX_PATH || FAILED(CreateShortcut(params, linkPath, inUtf8)))
        return Print(kCantCreateShortcut, inUtf8 ? ShownName(linkPath) : linkPath);
    return Print(kDone);
}
