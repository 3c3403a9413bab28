// Everything link prints besides the refusals of in_place_messages.h,
// with the exit code it then ends with: the one table that the program
// prints from, and that the tests hold its manual page and README to.
#pragma once

#include "console.h"
#include "in_place_messages.h"

const Message kDone = {0, "", kNoArgument};  // the link was written
const Message kBadNumberOfParameters = {1, "Bad number of parameters.", kNoArgument};
const Message kCantOpenParams = {2, "I can't open input file: \"%s\".", kFileName};
const Message kNoDesktop = {3, "", kNoArgument};
const Message kCantCreateShortcut = {4, "I can't create shortcut: \"%s\".", kFileName};
const Message kLineTooLong = {5, "Line %d of \"%s\" is too long.", kLineAndFileName};
const Message kInvalidText = {5, "Line %d of \"%s\" is not valid Unicode.", kLineAndFileName};
const Message kValueRefused = {5, "Line %d of \"%s\" gives %s a value it cannot take.", kLineFileAndKey};
const Message kKeyGivenTwice = {5, "Line %d of \"%s\" gives %s a second time.", kLineFileAndKey};
const Message kBadShortcutName = {5, "Bad shortcut name in \"%s\".", kFileName};
const Message kNoFolder = {3, "I can't find folder: \"%s\".", kFileName};  // --folder
const Message kNotAShortcut = {5, "Not a shell link: \"%s\".", kFileName};  // --print, --replace
// --print of a link that holds more than a line of a parameter file takes.
const Message kTooLongToPrint = {5, "Line %d of the parameter file for \"%s\" would be too long.", kLineAndFileName};
// --help or --version whose text did not reach standard output.
const Message kTextNotWritten = {4, "", kNoArgument};
// --replace: a link changed, and one that is not (besides the refusals of
// in_place_messages.h, a link that cannot be opened, and one that is no
// link).
const Message kChanged = {0, "Changed \"%s\".", kFileName};
const Message kCantWriteShortcut = {4, "I can't write shortcut: \"%s\".", kFileName};
const Message kReplacedTooLong = {5, "I can't change \"%s\": a string would be too long.", kFileName};
const Message kLinkNotKept = {5, "I can't change \"%s\": the link object would not keep it whole.", kFileName};

const Message kMessages[] = {kDone,
                             kBadNumberOfParameters,
                             kCantOpenParams,
                             kNoDesktop,
                             kCantCreateShortcut,
                             kLineTooLong,
                             kInvalidText,
                             kValueRefused,
                             kKeyGivenTwice,
                             kBadShortcutName,
                             kNoFolder,
                             kNotAShortcut,
                             kTooLongToPrint,
                             kTextNotWritten,
                             kChanged,
                             kCantWriteShortcut,
                             kReplacedTooLong,
                             kLinkNotKept};

// The forms of the command line (the program's name, LINK_PROGRAM, from
// the build, stands for %s): what --help begins with, and what a command
// line with an option that does not make one of them prints, with
// kUsageCode.
const int kUsageCode = 1;
const char* const kUsage[] = {
    "Usage: %s ParameterFile [U]",
    "       %s --folder DIR ParameterFile",
    "       %s --print LinkFile",
    "       %s [--quiet] --replace OldString NewString LinkFile...",
};

// What --help prints after the usage: what the platform's desktops are
// (kDesktopHelp, shell_api.h), the lines of the file and the keys (from
// the table of keys, keys.h), the options (from the table of options,
// options.h), then where the manual is (LINK_MANUAL, from the build).
const char* const kFileHelp[] = {
    "The parameter file's first lines are the shortcut's name, its target, its",
    "icon file and its working folder; lines after them, Key=Value, may set",
};
const char* const kOptionsHelp = "Options, before the file's name (-- ends them):";
