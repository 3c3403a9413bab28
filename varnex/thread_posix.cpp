/*
 * Runs the caller's function on a joinable pthread, whose id is kept as raw bytes in the handle
 * until the join.
 */
#include "thread.h"

#include <climits>
#include <cstring>
#include <pthread.h>

namespace {

extern "C" void* RunThread(void* argument) {
    Thread* thread = static_cast<Thread*>(argument);
    thread->run(thread->argument);
    return nullptr;
}

}  // namespace

bool StartThread(Thread* thread, size_t stackSize) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    const size_t least = static_cast<size_t>(PTHREAD_STACK_MIN);
    // pthread_attr_setstacksize refuses less than this minimum, so a smaller request is raised
    // instead of failing.
    if (stackSize < least) stackSize = least;
    pthread_t id;
    const bool started = pthread_attr_setstacksize(&attributes, stackSize) == 0 &&
                         pthread_create(&id, &attributes, RunThread, thread) == 0;
    pthread_attr_destroy(&attributes);
    static_assert(sizeof id <= sizeof thread->handle, "a thread's id fits its handle");
    // pthread_t may be an integer or a pointer, so its bytes are copied.
    if (started) std::memcpy(&thread->handle, &id, sizeof id);
    return started;
}

void JoinThread(Thread* thread) {
    pthread_t id;
    std::memcpy(&id, &thread->handle, sizeof id);
    pthread_join(id, nullptr);
}
