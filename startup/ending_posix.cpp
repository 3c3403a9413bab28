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
#include <climits>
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

// The file named by RemoveOnEnding, and those of RemoveOnEndingIn, each
// in its folder.
char removable[4096];
volatile sig_atomic_t named = 0;
struct InFolder {
    int folder;
    char name[NAME_MAX + 1];
    volatile sig_atomic_t named;
};
InFolder inFolders[kEndingFiles];
sigset_t held;  // the mask before HoldEndings

void EndSignals(sigset_t* set) {
    sigemptyset(set);
    for (const int signal : kEndSignals) sigaddset(set, signal);
#ifdef SIGRTMIN
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaddset(set, signal);
#endif
}

extern "C" void RemoveAndEnd(int signal) {
    if (named) unlink(removable);
    for (const InFolder& file : inFolders)
        if (file.named) unlinkat(file.folder, file.name, 0);
    std::signal(signal, SIG_DFL);
    raise(signal);  // blocked until the handler returns, then it ends the program
}

// Signals are numbered below this (Linux has 64, other systems fewer).
const int kSignalSlots = 128;

// The handlers stay once they are set: with no file named, a handler ends
// the program as the signal's own action would, so that a run that
// changes many files sets them once rather than for each file.
bool catching = false;

}  // namespace

void CatchEndings() {
    if (catching) return;
    catching = true;
    struct sigaction action = {};
    action.sa_handler = RemoveAndEnd;
    EndSignals(&action.sa_mask);
    for (int signal = 1; signal < kSignalSlots; ++signal) {
        struct sigaction before;
        if (sigismember(&action.sa_mask, signal) == 1 && sigaction(signal, nullptr, &before) == 0 &&
            before.sa_handler != SIG_IGN)
            sigaction(signal, &action, nullptr);
    }
}

void RestoreEndings() {
    named = 0;
    for (InFolder& file : inFolders) file.named = 0;
}

void HoldEndings() {
    sigset_t set;
    EndSignals(&set);
    sigprocmask(SIG_BLOCK, &set, &held);
}

void LetEndings() { sigprocmask(SIG_SETMASK, &held, nullptr); }

void RemoveOnEnding(const char* name) {
    named = 0;
    if (name == nullptr || std::strlen(name) >= sizeof removable) return;
    std::memcpy(removable, name, std::strlen(name) + 1);
    named = 1;
}

bool RemoveOnEndingIn(int folder, const char* name) {
    if (std::strlen(name) >= sizeof inFolders[0].name) return false;
    for (InFolder& file : inFolders) {
        if (file.named) continue;
        std::memcpy(file.name, name, std::strlen(name) + 1);
        file.folder = folder;
        file.named = 1;
        return true;
    }
    return false;
}

void ForgetOnEndingIn(int folder, const char* name) {
    for (InFolder& file : inFolders)
        if (file.named && file.folder == folder && std::strcmp(file.name, name) == 0) file.named = 0;
}
