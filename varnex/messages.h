// Everything varnex prints besides its report lines and the refusals of
// in_place_messages.h, with the exit code it then ends with: the one table
// that the program prints from, and that the tests hold its manual page
// and README to.
#pragma once

#include "console.h"
#include "in_place_messages.h"

// The usage text, for a wrong number of arguments or an empty OldString.
const int kUsageCode = 1;
const char* const kUsage[] = {
    "",
    "Usage:",
    "Varnex.exe InputFileName OutputFileName",
    "Varnex.exe InputFileName OutputFileName OldString",
    "Varnex.exe InputFileName OutputFileName OldString NewString",
};

const Message kDone = {0, "", kNoArgument};  // the report lines only
const Message kCantOpenInput = {2, "I can't open input file: \"%s\".", kFileName};
const Message kCantOpenOutput = {3, "I can't open output file: \"%s\".", kFileName};
const Message kCantReadInput = {4, "I can't read input file: \"%s\".", kFileName};
const Message kCantWriteOutput = {4, "I can't write output file: \"%s\".", kFileName};
const Message kCantMakeBackup = {4, "I can't make a backup of \"%s\".", kFileName};  // --backup
const Message kNotEnoughMemory = {4, "Not enough memory.", kNoArgument};
const Message kCantKeepDate = {4, "I can't give output file \"%s\" the input's date.", kFileName};
const Message kOptionsConflict = {1, "The option %s does not go with the options before it.", kWord};
const Message kOptionNeedsAnother = {1, "The option %s goes only with %s.", kTwoWords};
const Message kOptionValueRefused = {1, "The option %s does not take \"%s\".", kTwoWords};
// --in-place with a conversion: a binary file, left as it is (the other
// refusals of --in-place are in_place_messages.h's).
const Message kCantChangeBinary = {3, "I can't change \"%s\" in place: it holds a NUL byte (--force converts it).",
                                  kFileName};
// --to-crlf, --to-lf: text of UTF-32, whose line ends they do not convert.
const Message kCantConvertUtf32 = {3, "I can't convert the line ends of \"%s\": it is UTF-32 text.", kFileName};
const Message kBadEscape = {1, "Bad escape in \"%s\".", kWord};
// --help or --version whose text did not reach standard output.
const Message kTextNotWritten = {4, "", kNoArgument};
// --info: the line ends' counts only; the code tells whether any is CR LF.
const Message kHasNoCrLf = {0, "", kNoArgument};
const Message kHasCrLf = {10, "", kNoArgument};

const Message kMessages[] = {kDone,
                             kCantOpenInput,
                             kCantOpenOutput,
                             kCantReadInput,
                             kCantWriteOutput,
                             kCantMakeBackup,
                             kNotEnoughMemory,
                             kCantKeepDate,
                             kOptionsConflict,
                             kOptionNeedsAnother,
                             kOptionValueRefused,
                             kCantChangeBinary,
                             kCantConvertUtf32,
                             kBadEscape,
                             kTextNotWritten,
                             kHasNoCrLf,
                             kHasCrLf};

// The forms of the command line with options: what --help begins with,
// and what a command line with options prints when it makes none of them,
// with kUsageCode. Without options the usage text above stays.
const char* const kOptionForms[] = {
    "Usage: varnex [OPTION]... InputFileName OutputFileName [OldString [NewString]]",
    "       varnex [OPTION]... --in-place FILE [OldString [NewString]]",
    "       varnex --to-crlf|--to-lf [OPTION]... --in-place FILE...",
    "       varnex --info [--quiet] [--to-crlf|--to-lf] InputFileName...",
};

// What --help prints after the forms: what the program does, its options
// (from the table of options, options.h), the streams and text, then
// where the manual is (VARNEX_MANUAL, from the build).
const char* const kHelp[] = {
    "Copies InputFileName byte for byte into OutputFileName and replaces every",
    "OldString on the way by NewString, or without NewString by CR LF; with",
    "two file names every LF becomes CR LF. Three report lines per 1 MiB.",
    "Options, before the file names (-- ends them):",
};
const char* const kHelpAfterOptions[] = {
    "With an option, - is standard input, or as the output standard output",
    "(with --quiet). Text with the mark of UTF-16 is converted and counted in",
    "its own units; text with the mark of UTF-32 is counted, and refused by",
    "--to-crlf and --to-lf.",
};
