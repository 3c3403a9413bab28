// A new file that the program removes when it is ended before it has kept
// the file or removed it itself: by a signal whose default action ends a
// program (on POSIX: INT, TERM, HUP, QUIT, USR1, USR2, ALRM, the real-time
// ones, the faults...; one that the caller ignores stays ignored), or on
// Windows by Ctrl+C, Ctrl+Break or the console's closing. Only SIGKILL,
// TerminateProcess and a power cut leave it. One implementation per
// platform: ending_posix.cpp and ending_windows.cpp.
#pragma once

// Makes such an ending remove the file named, from now until
// RestoreEndings; then the ending goes on as it would have.
void CatchEndings();
void RestoreEndings();

// Between the two, an ending waits (on POSIX its signals are blocked), so
// that a file's creation and its naming below, or its renaming and its
// forgetting, are one step for it. Only while the program runs on one
// thread.
void HoldEndings();
void LetEndings();

// While ending is held: from now on an ending removes the file `name`
// (as the file calls take it) first; null forgets the file.
void RemoveOnEnding(const char* name);

// POSIX: the same for the file `name` in the folder open as descriptor
// `folder`, removed there wherever the folder has been moved to.
void RemoveOnEndingIn(int folder, const char* name);
