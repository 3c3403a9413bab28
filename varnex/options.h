// The options of varnex: long words before the file names, "--" ending
// them; any other word is a file name, as it always was.
#pragma once

#include <cstddef>

struct Options {
    bool toCrLf = false;    // --to-crlf: LF to CR LF, an LF after a CR left as it is
    bool toLf = false;      // --to-lf: CR LF to LF
    bool escapes = false;   // --escapes: \r \n \t \\ \xHH in OldString and NewString
    bool info = false;      // --info: count the line ends of the files named
    bool keepDate = false;  // --keep-date: the output gets the input's modification time
    bool inPlace = false;   // --in-place: the files named are replaced by the output
    bool force = false;     // --force: a binary file is converted in place too
    bool quiet = false;     // --quiet: no report lines (with --info, no counts)
    bool given = false;     // any option was given (then "-" is a standard stream)
};

// An option: its word, what it sets, the word after it that it takes (a
// member to store it in, how --help names it, and what it may be), and
// what --help says of it (a "\n" goes on under the first line). --help
// lists them in the table's order.
struct OptionRule {
    const char* word;
    bool Options::*flag;
    const char* Options::*value;      // null for an option without one
    const char* valueName;
    bool (*takes)(const char* value);
    const char* help;
};
extern const OptionRule kOptions[];
extern const size_t kOptionCount;

enum OptionFault {
    kNoFault,
    kFaultConflict,     // `word` does not go with the options before it
    kFaultValueMissing,  // `word` is the last argument, and takes one after it
    kFaultValueRefused,  // `word` does not take `value`
    kFaultNeedsAnother,  // `word` goes only with `needed`
};

struct OptionsRead {
    int first;          // the index of the first argument that is not an option
    OptionFault fault;  // the first fault found; reading stops there
    const char* word;
    const char* value;
    const char* needed;  // the options it needs, as a message names them
};

// Reads the options that begin the arguments, argv[1] on, into *options:
// up to the first argument that is no option (a "--" that ends them is
// not one), an option's value the word after it.
OptionsRead ReadOptions(int argc, char** argv, Options* options);

// Whether the run, with these options, takes `count` arguments after them:
// --info one file or more; --to-crlf and --to-lf two, with --in-place one
// or more; --escapes the two files and OldString, with NewString or
// without (with --in-place the one file); --in-place alone the file,
// OldString and NewString or fewer; otherwise two to four, as always.
bool TakesArguments(const Options& options, int count);

// Decodes the escapes of `text` into `bytes` (room for as many bytes as
// `text` has): \r, \n, \t, \\ and \xHH, two hexadecimal digits that are
// exactly one byte, \x00 too. Stores the length in *length; false at any
// other escape or a backslash at the end.
bool DecodeEscapes(const char* text, unsigned char* bytes, size_t* length);
