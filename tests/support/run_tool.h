// Runs one of the built programs as a child process, the way a script
// would, and collects its standard output and exit code. The child starts
// with the signals that end a program on a failed write or at a user's
// request (SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP) at their default
// actions and unblocked, as a shell starts a command, whatever the test
// process inherited. Every run has a time limit (DefaultTimeLimit unless
// the test sets one), so that a run that would wait for ever fails in
// seconds. The program and
// how to start it come from the environment, so the same end-to-end tests
// run the native build and the Windows build under Wine:
//   <NAME>_EXE      the program (default: the native build's)
//   TOOL_RUNNER     a command to start it with, such as "wine", or qemu-user
//                   ("qemu-s390x") for a program of another architecture
//   TOOL_PLATFORM   "windows" when the program is the Windows build
//   TOOL_WINDOWS_BITS  32 or 64, the width of the Windows build
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

struct ToolResult {
    int code = -1;       // the exit code, or -1 if the program did not exit normally
    int signal = 0;      // the signal that ended it, if one did
    std::string out;     // standard output, as written (as read, with outputLines)
    long maxRssKiB = 0;  // the most resident memory it had (with a runner, the runner's)
    bool killed = false; // it was still running at `killAfter` and was killed then
};

struct ToolOptions {
    std::string cwd;                           // folder to start in; empty: the current one
    std::string stdinData;                     // fed through a pipe when `pipeStdin`
    bool pipeStdin = false;
    int umask = -1;                            // umask for the child, if not -1
    unsigned long long addressSpace = 0;       // limit of the child's address space, if not 0
    unsigned long long fileSize = 0;           // largest file the child may write, if not 0,
                                               // as `ulimit -f` sets it
    std::vector<int> closed;                   // descriptors (0, 1, 2) the child starts without
    bool noThreads = false;                    // the child can start no thread (run as nobody when root)
    std::string stdoutFile;                    // standard output goes to this file, as with the
    bool appendStdout = false;                 // shell's > (emptied first) or >> (appended to)
    std::string stderrFile;                    // standard error goes to this file, emptied first
    int outputLines = -1;                      // read this many lines of standard output, then
                                               // close the pipe, as `| head -N` does (0: closed
                                               // before the program starts)
    std::map<std::string, std::string> env;    // variables to set; "\x01" unsets one
    bool useRunner = true;                     // start it with TOOL_RUNNER, if set
    bool asNobody = false;                     // run as user and group 65534 (when root)
    std::chrono::microseconds killAfter{0};    // SIGKILL it when it runs that long (a run ended
                                               // at a moment of the test's choosing); 0: when it
                                               // runs DefaultTimeLimit(), and say so
};

// What a run may take when its test sets no limit: the slowest run of the
// suite many times over, on its slowest runner (valgrind, an emulator,
// Wine, a sanitizer's build), and no more than a few minutes there.
std::chrono::microseconds DefaultTimeLimit(const ToolOptions& options);

ToolResult RunTool(const std::string& exe, const std::vector<std::string>& args,
                   const ToolOptions& options = {});

// What bash's completion `script` offers, one a line, for the command
// line `words` (the program first) with the cursor on word `current`, as
// bash would ask it in the folder `cwd` (empty: the current one).
std::string Completions(const std::string& script, const std::string& words, int current, const std::string& cwd = "");

// The program named by the variable `envName`, else `fallback`.
std::string ToolPath(const char* envName, const char* fallback);

bool WindowsTool();

// Whether the program runs under an emulator of another architecture: it
// cannot be started without TOOL_RUNNER then, nor under another tool of
// the host (strace), and the emulator's own memory and threads count in
// the program's limits.
bool EmulatedTool();

// The end of a console line of the program under test: CR LF on Windows.
std::string Eol();

// Text made of `lines`, each followed by the program's line end.
std::string Lines(std::initializer_list<std::string> lines);

// Whether a command is on PATH.
bool HaveCommand(const std::string& name);

// The program as user nobody can start it, for the tests that run it as
// nobody when they run as root (root passes every permission): `exe`
// where nobody may read and execute it, decided for the program itself
// and not by starting it (an emulator would start and fail on its own);
// otherwise a copy in `folder`, which nobody may enter (a clone in root's
// home folder or in a folder of mktemp -d is one nobody may not); empty
// when neither can be had. Not as root: `exe` itself.
std::string RunnableByNobody(const std::string& exe, const std::string& folder);

// Under CI=true a missing tool fails the test instead of skipping it.
bool InCi();
