// A POSIX program started with descriptor 0, 1 or 2 closed would get it
// back from its next open(): a file opened for output would then receive
// everything printed. SIGPIPE and SIGXFSZ would end it without a word on
// a write that can fail and be reported instead. Help is asked for as
// POSIX tools ask for it.
#include "startup.h"

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <fcntl.h>

bool OpenStandardStreams() {
    bool outputOpen = true;
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (fd == 1) outputOpen = false;
        // The lowest free descriptor is this one. Without a null device a
        // directory takes its place: it is open, and nothing can be written
        // through it.
        if (open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd)
            open("/", O_RDONLY | O_DIRECTORY);
    }
    return outputOpen;
}

void IgnoreWriteSignals() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

bool IsHelpOption(const char* argument) {
    return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0;
}

const char* FileArgument(char** argv, int index) { return argv[index]; }

void FileArguments(int argc, char** argv, int first, std::vector<const char*>* names) {
    for (int i = first; i < argc; ++i) names->push_back(argv[i]);
}

const char* ShownName(const char* name) { return name; }

bool OutputIsConsole() { return false; }

bool WriteConsoleText(const char* text, size_t size) { return WriteOutput(text, size); }

bool WriteOutput(const char* bytes, size_t size) {
    return std::fwrite(bytes, 1, size, stdout) == size && std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
}

FILE* OpenFileToRead(const char* name) { return std::fopen(name, "rb"); }
