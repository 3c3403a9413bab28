// The signals that end a program: each that can be caught, and that the
// caller does not ignore (a caller such as nohup may ignore one, and it
// must stay ignored, as must the write signals that the programs ignore
// themselves), gets a handler that removes the file named and then ends
// the program as the signal would. The handler may only call what is
// async-signal-safe: it unlinks a name copied beforehand, while the
// signals were blocked, in the folder given with it.
#include "ending.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Those of a user (INT, QUIT, TERM, HUP), of other programs (USR1, USR2,
// the real-time ones), of timers and limits (ALRM, VTALRM, PROF, XCPU,
// XFSZ), of devices and power (IO, PWR), and the faults.
const int kEndSignals[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV,
    SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};

char removable[4096];
int removableFolder = AT_FDCWD;
volatile sig_atomic_t named = 0;
sigset_t held;  // the mask before HoldEndings

void EndSignals(sigset_t* set) {
    sigemptyset(set);
    for (const int signal : kEndSignals) sigaddset(set, signal);
#ifdef SIGRTMIN
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaddset(set, signal);
#endif
}

extern "C" void RemoveAndEnd(int signal) {
    if (named) unlinkat(removableFolder, removable, 0);
    std::signal(signal, SIG_DFL);
    raise(signal);  // blocked until the handler returns, then it ends the program
}

// What each signal did before; indexed by signal number (Linux has 64,
// other systems fewer).
const int kSignalSlots = 128;
struct sigaction before[kSignalSlots];
bool caught[kSignalSlots];

}  // namespace

void CatchEndings() {
    struct sigaction action = {};
    action.sa_handler = RemoveAndEnd;
    EndSignals(&action.sa_mask);
    for (int signal = 1; signal < kSignalSlots; ++signal) {
        caught[signal] = sigismember(&action.sa_mask, signal) == 1 && sigaction(signal, nullptr, &before[signal]) == 0 &&
                         before[signal].sa_handler != SIG_IGN && sigaction(signal, &action, nullptr) == 0;
    }
}

void RestoreEndings() {
    for (int signal = 1; signal < kSignalSlots; ++signal)
        if (caught[signal]) sigaction(signal, &before[signal], nullptr);
}

void HoldEndings() {
    sigset_t set;
    EndSignals(&set);
    sigprocmask(SIG_BLOCK, &set, &held);
}

void LetEndings() { sigprocmask(SIG_SETMASK, &held, nullptr); }

void RemoveOnEnding(const char* name) { RemoveOnEndingIn(AT_FDCWD, name); }

void RemoveOnEndingIn(int folder, const char* name) {
    named = 0;
    if (name == nullptr || std::strlen(name) >= sizeof removable) return;
    std::memcpy(removable, name, std::strlen(name) + 1);
    removableFolder = folder;
    named = 1;
}
