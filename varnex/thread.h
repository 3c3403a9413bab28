// A thread with a stack of a chosen size: the writer of the window loop
// needs little, and a stack of the platform's default size (8 MiB on
// Linux, from RLIMIT_STACK) would take address space that a limit leaves
// for the windows. One implementation per platform: thread_posix.cpp and
// thread_windows.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

// Owned by the caller, from StartThread to JoinThread.
struct Thread {
    void (*run)(void* argument);
    void* argument;
    uintptr_t handle;
};

// Starts thread->run(thread->argument) on a new thread with a stack of
// about `stackSize` bytes; false when no thread could be started.
bool StartThread(Thread* thread, size_t stackSize);

// Waits until the thread has returned.
void JoinThread(Thread* thread);
