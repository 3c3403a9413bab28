// Ctrl+C, Ctrl+Break and the console's closing reach a program as a call
// of its console control handler, on a thread of their own: the handler
// removes the file named, under a lock that the program holds while it
// creates or renames the file, and lets the ending go on. A file still
// open is removed once its last handle is closed, at the latest as the
// program ends; it must be opened sharing its deletion.
#include "ending.h"

#include <windows.h>

#include <cstdlib>

namespace {

CRITICAL_SECTION lock;
bool lockMade = false;
wchar_t* removable = nullptr;

BOOL WINAPI RemoveAndEnd(DWORD) {
    EnterCriticalSection(&lock);
    if (removable != nullptr) DeleteFileW(removable);
    LeaveCriticalSection(&lock);
    return FALSE;  // the default handler then ends the program
}

}  // namespace

void CatchEndings() {
    if (!lockMade) {
        InitializeCriticalSection(&lock);
        lockMade = true;
    }
    SetConsoleCtrlHandler(RemoveAndEnd, TRUE);
}

void RestoreEndings() { SetConsoleCtrlHandler(RemoveAndEnd, FALSE); }

void HoldEndings() { EnterCriticalSection(&lock); }

void LetEndings() { LeaveCriticalSection(&lock); }

void RemoveOnEnding(const char* name) {
    std::free(removable);
    removable = nullptr;
    if (name == nullptr) return;
    const int units = MultiByteToWideChar(CP_UTF8, 0, name, -1, nullptr, 0);
    if (units <= 0) return;
    removable = static_cast<wchar_t*>(std::malloc(static_cast<size_t>(units) * sizeof(wchar_t)));
    if (removable != nullptr && MultiByteToWideChar(CP_UTF8, 0, name, -1, removable, units) != units) {
        std::free(removable);
        removable = nullptr;
    }
}
