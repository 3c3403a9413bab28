// Everything varnex prints besides its report lines, with the exit code it
// then ends with: the one table that the program prints from, and that
// the tests hold its manual page and README to.
#pragma once

#include "console.h"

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
const Message kNotEnoughMemory = {4, "Not enough memory.", kNoArgument};
const Message kCantKeepDate = {4, "I can't give output file \"%s\" the input's date.", kFileName};
const Message kOptionsConflict = {1, "The option %s does not go with the options before it.", kFileName};
const Message kBadEscape = {1, "Bad escape in \"%s\".", kFileName};
// --help or --version whose text did not reach standard output.
const Message kTextNotWritten = {4, "", kNoArgument};
// --info: the line ends' counts only; the code tells whether any is CR LF.
const Message kHasNoCrLf = {0, "", kNoArgument};
const Message kHasCrLf = {10, "", kNoArgument};

const Message kMessages[] = {kDone,          kCantOpenInput,   kCantOpenOutput, kCantReadInput,
                             kCantWriteOutput, kNotEnoughMemory, kCantKeepDate,   kOptionsConflict,
                             kBadEscape,     kTextNotWritten,  kHasNoCrLf,      kHasCrLf};

// What --help prints, then where the manual is (VARNEX_MANUAL, from the
// build).
const char* const kHelp[] = {
    "Usage: varnex [OPTION]... InputFileName OutputFileName [OldString [NewString]]",
    "Copies InputFileName byte for byte into OutputFileName and replaces every",
    "OldString on the way by NewString, or without NewString by CR LF; with",
    "two file names every LF becomes CR LF. Three report lines per 1 MiB.",
    "Options, before the file names (-- ends them):",
    "  --to-crlf    LF becomes CR LF, but an LF that follows a CR stays",
    "  --to-lf      CR LF becomes LF",
    "  --escapes    OldString and NewString take \\r \\n \\t \\\\ and \\xHH",
    "  --keep-date  OutputFileName gets InputFileName's modification time",
    "  --info       varnex --info InputFileName counts its LF, CR LF and lone",
    "               CR, writes nothing, and ends with 10 when it has CR LF",
};
