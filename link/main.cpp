// link: reads a parameter file and writes a shell shortcut (.lnk) onto a
// desktop, or into a folder; or reads a shortcut back as the parameter
// file that makes it; or changes a string in the paths of shortcuts where
// they lie.
//
//   link ParameterFile [U]
//   link --folder DIR ParameterFile
//   link --print LinkFile
//   link [--quiet] --replace OldString NewString LinkFile...
//   link --help | --version
//
// The first four lines are the shortcut's name, its target, its icon file
// and its working folder; lines after them may set more (Key=Value). With
// U (or anything beginning with U or u) the shortcut goes to the current
// user's desktop, otherwise to the one all users share.
#include <cstdio>
#include <cstring>
#include <vector>

#include "console.h"
#include "desktop.h"
#include "held_files.h"
#include "keys.h"
#include "messages.h"
#include "options.h"
#include "params.h"
#include "params_writer.h"
#include "print.h"
#include "replace.h"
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

// The options' lines, from their table, their words in a column as wide
// as the widest.
void PrintOptions() {
    char words[kOptionCount][48];
    int width = 0;
    for (size_t i = 0; i < kOptionCount; ++i) {
        const OptionRule& option = kOptions[i];
        const int length = std::snprintf(words[i], sizeof words[i], "%s%s%s", option.word,
                                         option.valueNames != nullptr ? " " : "",
                                         option.valueNames != nullptr ? option.valueNames : "");
        if (length > width) width = length;
    }
    for (size_t i = 0; i < kOptionCount; ++i) PrintOptionHelp(words[i], width, kOptions[i].help);
}

int Help(bool outputOpen) {
    for (const char* line : kUsage) PrintLine(line, LINK_PROGRAM);
    for (const char* line : kDesktopHelp) PrintLine("%s", line);
    for (const char* line : kFileHelp) PrintLine("%s", line);
    PrintKeyNames();
    PrintLine("%s", kOptionsHelp);
    PrintOptions();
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

// A message about the file `name` (as FileArgument gives it): on standard
// error where standard output writes to that file, so that it never goes
// into the link it is about (link --replace a b x.lnk >> x.lnk).
int PrintAbout(const Message& message, const char* name) {
    return IsStandardOutputFile(name) ? PrintOnError(message, ShownName(name)) : Print(message, ShownName(name));
}

// What link says itself of a link changed in place, besides the refusals
// of in_place_messages.h.
const InPlaceOwnMessages kInPlaceOwn = {&kChanged, &kCantOpenParams, &kCantWriteShortcut, &kCantWriteShortcut};

// What a link whose strings are not changed ends with, by the result.
const Message* const kNotChanged[] = {
    &kDone,               // kStringsChanged: its new bytes are to be written
    &kDone,               // kNothingMatched: left as it is
    &kNotAShortcut,       // kNoShellLink
    &kReplacedTooLong,    // kStringTooLong
    &kLinkNotKept,        // kObjectWouldLoseIt
    &kCantWriteShortcut,  // kLinkNotSaved
};
static_assert(sizeof kNotChanged / sizeof kNotChanged[0] == kLinkNotSaved + 1, "a message for each result");

// The most bytes of a link changed: a link file's, and what its new
// strings and the parts of a new target add.
const size_t kChangedLinkBytes = kShortcutReadLimit + 65536;

// --replace of one link: read from the file held, its strings changed by
// the link object into its new file, which waits for its flush (*waits),
// unless nothing matches in it or it is refused: then it is left as it
// is, and its code returned, printed.
int ChangeLink(const Replacement& replacement, const char* fileName, InPlaceFile* file, bool* waits) {
    static unsigned char bytes[kShortcutReadLimit + 1];
    static unsigned char changed[kChangedLinkBytes];
    *waits = false;
    const InPlaceStatus opened = OpenInPlace(fileName, file);
    if (opened != kInPlaceOpened) return PrintAbout(InPlaceMessage(opened, kInPlaceOwn), fileName);
    // At most the limit and one byte more, which tells a larger file.
    size_t size = 0;
    int64_t got = 1;
    while (got > 0 && size <= kShortcutReadLimit) {
        got = ReadSome(file->input, bytes + size, sizeof bytes - size);
        if (got > 0) size += static_cast<size_t>(got);
    }
    ChangeResult result = kNoShellLink;
    size_t changedSize = 0;
    if (got >= 0 && size <= kShortcutReadLimit)
        result = ChangeLinkStrings(bytes, size, replacement, changed, sizeof changed, &changedSize);
    const Message* message = got < 0 ? &kCantOpenParams : kNotChanged[result];
    if (message == &kDone && result == kStringsChanged && !WriteAll(file->output, changed, changedSize))
        message = &kCantWriteShortcut;
    if (message != &kDone || result != kStringsChanged) {
        AbandonInPlace(file);
        return Print(*message, ShownName(fileName));
    }
    const InPlaceStatus finished = FinishInPlace(file, false);
    if (finished != kInPlaceOpened) return Print(InPlaceMessage(finished, kInPlaceOwn), ShownName(fileName));
    *waits = true;
    return 0;
}

// A string of the command line in UTF-16, into `text` of `size` units;
// its length, or -1 where it does not fit.
int WideString(const char* string, WCHAR* text, int size) {
    const int units = MultiByteToWideChar(CP_UTF8, 0, string, -1, text, size);
    return units > 0 ? units - 1 : -1;
}

// --replace: each link named (on Windows the links a pattern matches)
// changed in place, the others still when one is refused; the highest of
// their codes. Each that is changed is named in a line, unless --quiet.
int ReplaceInLinks(const Command& command, int argc, char** argv) {
    static WCHAR oldText[kLinkStringUnits], newText[kLinkStringUnits];
    const int size = static_cast<int>(kLinkStringUnits);
    const int oldUnits = WideString(FileArgument(argv, command.replaceAt), oldText, size);
    const int newUnits = WideString(FileArgument(argv, command.replaceAt + 1), newText, size);
    if (oldUnits <= 0 || newUnits < 0) return Usage();
    const Replacement replacement = {oldText, static_cast<size_t>(oldUnits), newText, static_cast<size_t>(newUnits)};
    std::vector<const char*> links;
    FileArguments(argc, argv, command.file, &links);
    CoInitialize(nullptr);
    const int code = ChangeEachInPlace(
        links, nullptr,
        [&](const char* name, InPlaceFile* file, bool* waits) { return ChangeLink(replacement, name, file, waits); },
        [&](const char* name, InPlaceStatus status) {
            if (status == kInPlaceReplaced && command.quiet) return 0;
            return Print(InPlaceMessage(status, kInPlaceOwn), ShownName(name));
        });
    CoUninitialize();
    return code;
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
    if (command.replace) return ReplaceInLinks(command, argc, argv);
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
    const char* folder = command.folder ? FileArgument(argv, command.folderAt) : nullptr;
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
