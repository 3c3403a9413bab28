// The options of varnex: long words before the file names, "--" ending
// them; any other word is a file name, as it always was.
#pragma once

#include <cstddef>

struct Options {
    bool toCrLf = false;    // --to-crlf: LF to CR LF, an LF after a CR left as it is
    bool toLf = false;      // --to-lf: CR LF to LF
    bool escapes = false;   // --escapes: \r \n \t \\ \xHH in OldString and NewString
    bool info = false;      // --info: count the line ends of the one file named
    bool keepDate = false;  // --keep-date: the output gets the input's modification time
    bool inPlace = false;   // --in-place: the one file named is replaced by the output
    bool quiet = false;     // --quiet: no report lines (with --info, no counts)
    bool given = false;     // any option was given (then "-" is a standard stream)
};

// An option: its word, what it sets, and what --help says of it (a "\n"
// goes on under the first line). --help lists them in the table's order.
struct OptionRule {
    const char* word;
    bool Options::*flag;
    const char* help;
};
extern const OptionRule kOptions[];
extern const size_t kOptionCount;

// Reads the options that begin the arguments, argv[1] on: returns the
// index of the first argument that is not one (a "--" that ends them is
// not). Sets *conflict to the first option that does not go with those
// before it (null when none), and stops there.
int ReadOptions(int argc, char** argv, Options* options, const char** conflict);

// Whether the run, with these options, takes `count` arguments after them:
// --info one file; --to-crlf and --to-lf two, with --in-place one;
// --escapes the two files and OldString, with NewString or without (with
// --in-place the one file); --in-place alone the file, OldString and
// NewString or fewer; otherwise two to four, as always.
bool TakesArguments(const Options& options, int count);

// Decodes the escapes of `text` into `bytes` (room for as many bytes as
// `text` has): \r, \n, \t, \\ and \xHH, two hexadecimal digits that are
// exactly one byte, \x00 too. Stores the length in *length; false at any
// other escape or a backslash at the end.
bool DecodeEscapes(const char* text, unsigned char* bytes, size_t* length);
