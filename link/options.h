// The options of link: words before the file's name, "--" ending them;
// any other word is the file's name, as it always was.
#pragma once

#include <cstddef>

// What the command line asks for.
struct Command {
    bool folder = false;   // --folder DIR: the shortcut goes into DIR, not onto a desktop
    bool print = false;    // --print: the file is a link, to be read back
    bool replace = false;  // --replace OldString NewString: the files are links, their strings changed
    bool quiet = false;    // --quiet: with --replace, no line for each link changed
    int folderAt = 0;      // the index of DIR
    int replaceAt = 0;     // the index of OldString
    bool options = false;  // an option was given
    int file = 0;          // the index of the (first) file named, 0 for none
    const char* choice = nullptr;  // the desktop's choice (U), with no option
};

// An option: its word, what it sets, the words after it that it takes
// (where their index goes, how many, and how --help names them), and what
// --help says of it (a "\n" goes on under the first line). --help lists
// them in the table's order.
struct OptionRule {
    const char* word;
    bool Command::*flag;
    int Command::*valuesAt;  // null for an option that takes none
    int valueCount;
    const char* valueNames;
    const char* help;
};
extern const OptionRule kOptions[];
extern const size_t kOptionCount;

// Reads the command line: options first, each at most once, then the
// files. False for a command line of options that make none of the forms:
// --folder and --print one file, --replace one or more (and an OldString
// that is not empty), --quiet only with it, and no U after a file with an
// option. Without options, the file and the desktop's choice after it, as
// always (further arguments are ignored).
bool ReadCommand(int argc, char** argv, Command* command);
