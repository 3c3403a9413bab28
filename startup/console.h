// The console lines both programs print, and the messages they end with.
#pragma once

// What a message's text takes, in this order.
enum MessageArguments {
    kNoArgument,
    kFileName,         // %s: a file name or a path, as it was given
    kWord,             // %s: an option or a string of the command line, as it was given
    kTwoWords,         // %s, %s: two such words
    kLineAndFileName,  // %d: a line number, then %s: a file name
    kLineFileAndKey,   // %d: a line number, %s: a file name, %s: a key
};

// A line that a program prints before it ends, with the exit code it then
// ends with. The text is a printf format of those arguments; an empty one
// is a code that prints nothing.
struct Message {
    int code;
    const char* text;
    MessageArguments arguments;
};

// Prints a console line: the format with its arguments, "\n" and a flush
// of standard output (where every message goes).
void PrintLine(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Prints the message (nothing for an empty text) with the arguments it
// takes; returns its exit code.
int Print(const Message& message, const char* name = nullptr, int number = 0, const char* key = nullptr);

// The same on standard error: for a message about the file that standard
// output writes to, which must not go into that file.
int PrintOnError(const Message& message, const char* name);

// What a run that prints only text (--help, --version) ends with: 0 when
// the text reached standard output, otherwise `failed` (standard output
// was closed, is full, or is a pipe that nobody reads).
int TextWritten(bool outputOpen, int failed);

// An option's lines of --help: two spaces, its words (the option and the
// names of the words it takes) padded to `width`, two spaces and what it
// does, `text`, whose lines after a "\n" go on under the first.
void PrintOptionHelp(const char* words, int width, const char* text);

// Whether the one argument asks for the version: --version.
bool IsVersionOption(const char* argument);
