// What both programs do first, before they open any file. One
// implementation per platform: startup_posix.cpp and startup_windows.cpp.
#pragma once

#include <cstddef>
#include <cstdio>
#include <vector>

// Makes sure that standard input, output and error are open, so that no
// file the program opens later takes the place of one of them (its report
// lines would then go into that file). A closed one is opened on the null
// device. Returns false when standard output was closed.
bool OpenStandardStreams();

// Makes a write to a pipe that nobody reads, or past the largest file the
// process may write, fail like any other write instead of killing the
// process, whatever the parent handed down: the program then reports it
// (or, for a line on standard output, goes on without it).
void IgnoreWriteSignals();

// Whether the one argument asks for help: --help or -h, as everywhere,
// and on Windows /? too.
bool IsHelpOption(const char* argument);

// The file name that command-line argument `index` gives, as the file
// calls of both programs take it: on POSIX the argument's bytes; on
// Windows the argument of the wide command line in UTF-8, so that a name
// the ANSI code page cannot hold is found (the ANSI command line has '?'
// in its place). Messages show it through ShownName.
const char* FileArgument(char** argv, int index);

// The files that the arguments from `first` on name, for a command that
// takes many, in the form FileArgument gives: on POSIX, whose shells
// expand patterns, each argument is one name. On Windows, whose cmd does
// not, a word with * or ? (and without \\?\) stands for the files it
// matches in the folder it names, in name order, as cmd's for loop takes
// them (no folders, and no hidden or system files); a word that matches
// nothing stays as it is, and fails to open as a name. The names live as
// long as the program.
void FileArguments(int argc, char** argv, int first, std::vector<const char*>* names);

// A name as a message shows it, the name in the form FileArgument gives
// it: on POSIX its bytes; on Windows in the ANSI code page, as the
// console shows it, with one '?' for each character that the code page
// cannot hold, a character outside the Basic Multilingual Plane too. The
// text lives as long as the program.
const char* ShownName(const char* name);

// Whether standard output is a console that shows text through a wide
// interface of its own (Windows); false on POSIX, whose terminals show
// the bytes of UTF-8.
bool OutputIsConsole();

// Writes UTF-8 text to such a console, each character as it is; false
// when not all of it was written.
bool WriteConsoleText(const char* text, size_t size);

// Writes bytes to standard output as they are, with no translation of
// line ends (after what was printed before them); false when not all of
// them were written.
bool WriteOutput(const char* bytes, size_t size);

// Opens a file that FileArgument names for reading bytes, whoever else
// has it open; null when it cannot be opened.
FILE* OpenFileToRead(const char* name);
