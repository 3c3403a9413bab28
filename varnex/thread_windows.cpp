/*
 * Runs the caller's function on a Win32 thread, whose handle stays open from the start until the
 * join closes it.
 */
#include "thread.h"

#include <windows.h>

namespace {

DWORD WINAPI RunThread(LPVOID argument) {
    Thread* thread = static_cast<Thread*>(argument);
    thread->run(thread->argument);
    return 0;
}

}  // namespace

bool StartThread(Thread* thread, size_t stackSize) {
    // The size is what the thread reserves, not only what it commits first.
    const HANDLE handle = CreateThread(nullptr, stackSize, RunThread, thread,
                                       STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    // CreateThread reports failure as null, not INVALID_HANDLE_VALUE; thread->handle is then left
    // unset and must not be joined.
    if (handle == nullptr) return false;
    thread->handle = reinterpret_cast<uintptr_t>(handle);
    return true;
}

void JoinThread(Thread* thread) {
    const HANDLE handle = reinterpret_cast<HANDLE>(thread->handle);
    WaitForSingleObject(handle, INFINITE);
    CloseHandle(handle);
}
