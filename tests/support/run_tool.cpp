/*
 * Starts programs with fork and exec, gathers what they print and how they end, and reads the
 * environment variables that decide how they are started. RunTool hands each run to RunOnce, whose
 * child sets up its own descriptors, user and limits before exec while the parent drains the
 * output pipe. A watchdog thread holds the time limit, and a feeder thread writes the input when
 * it is piped. The watchdog and the reaping loop share one mutex, so a kill and a reap cannot
 * overlap. Completions takes the same path with bash as the program.
 */
#include "run_tool.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <mutex>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Splits at white space only and gives quotes no meaning, so a path within TOOL_RUNNER cannot
// contain a blank.
std::vector<std::string> Split(const std::string& words) {
    std::istringstream in(words);
    std::vector<std::string> parts;
    for (std::string w; in >> w;) parts.push_back(w);
    return parts;
}

}  // namespace

std::string ToolPath(const char* envName, const char* fallback) {
    const char* set = std::getenv(envName);
    // A variable that is set but empty counts as not set.
    return set != nullptr && *set != '\0' ? set : fallback;
}

bool WindowsTool() {
    const char* platform = std::getenv("TOOL_PLATFORM");
    return platform != nullptr && std::strcmp(platform, "windows") == 0;
}

bool EmulatedTool() {
    const char* runner = std::getenv("TOOL_RUNNER");
    if (runner == nullptr) return false;
    const std::vector<std::string> words = Split(runner);
    if (words.empty()) return false;
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole word is kept:
    // "/usr/bin/qemu-s390x" and "qemu-s390x" both give "qemu-s390x".
    const std::string name = words[0].substr(words[0].rfind('/') + 1);
    return name.rfind("qemu-", 0) == 0;
}

std::string Eol() { return WindowsTool() ? "\r\n" : "\n"; }

std::string Lines(std::initializer_list<std::string> lines) {
    std::string text;
    for (const std::string& line : lines) text += line + Eol();
    return text;
}

bool HaveCommand(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    return false;
}

namespace {

// Whether user nobody may read and execute the file, every folder on its
// way included.
bool NobodyMayRun(const std::string& path) {
    // Root given up with setuid cannot be taken back, so a child gives it up and answers through
    // its exit code.
    const pid_t child = fork();
    if (child == 0) {
        // The groups go before the user, since after setuid the process may no longer change them.
        // Exit code 2 reads as "no" below, just as 1 does.
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        _exit(access(path.c_str(), R_OK | X_OK) == 0 ? 0 : 1);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::string RunnableByNobody(const std::string& exe, const std::string& folder) {
    if (geteuid() != 0 || NobodyMayRun(exe)) return exe;
    const std::string copy = folder + "/" + exe.substr(exe.rfind('/') + 1);
    std::error_code failed;
    // Errors of these three steps are not looked at one by one: whichever fails, the last
    // NobodyMayRun decides whether the copy is of use.
    std::filesystem::permissions(folder, std::filesystem::perms(0755), std::filesystem::perm_options::add, failed);
    std::filesystem::copy_file(exe, copy, std::filesystem::copy_options::overwrite_existing, failed);
    std::filesystem::permissions(copy, std::filesystem::perms(0755), failed);
    return NobodyMayRun(copy) ? copy : "";
}

bool InCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::strcmp(ci, "true") == 0;
}

std::chrono::microseconds DefaultTimeLimit(const ToolOptions& options) {
    // 20 s for a plain run, 120 s with a runner, 60 s in a sanitizer's build and 360 s with both.
    long seconds = 20;
    if (options.useRunner && std::getenv("TOOL_RUNNER") != nullptr) seconds *= 6;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    seconds *= 3;
#endif
    return std::chrono::seconds(seconds);
}

namespace {

ToolResult RunOnce(const std::string& exe, const std::vector<std::string>& args, const ToolOptions& options) {
    std::vector<std::string> argv;
    const char* runner = std::getenv("TOOL_RUNNER");
    if (runner != nullptr && options.useRunner) argv = Split(runner);
    argv.push_back(exe);
    argv.insert(argv.end(), args.begin(), args.end());
    // These pointers lead into the strings of argv, which must not change from here until execvp.
    std::vector<char*> cargv;
    for (std::string& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);

    int outPipe[2], inPipe[2] = {-1, -1};
    if (pipe(outPipe) != 0) return {};
    if (options.pipeStdin && pipe(inPipe) != 0) return {};
    // Closed before the fork, so that no process holds a reading end when the program first
    // writes. The -1 makes the later closes and the read loop pass over it.
    if (options.outputLines == 0) {  // nobody reads standard output
        close(outPipe[0]);
        outPipe[0] = -1;
    }
    const pid_t child = fork();
    if (child == 0) {
        // Ignored signals and the signal mask both outlive exec, so they have to be reset here.
        for (const int signal : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP}) {
            std::signal(signal, SIG_DFL);
            sigset_t set;
            sigemptyset(&set);
            sigaddset(&set, signal);
            sigprocmask(SIG_UNBLOCK, &set, nullptr);
        }
        if (!options.stdoutFile.empty()) {
            const int file = open(options.stdoutFile.c_str(),
                                  O_WRONLY | O_CREAT | (options.appendStdout ? O_APPEND : O_TRUNC), 0666);
            if (file < 0) _exit(126);
            dup2(file, 1);
            close(file);
        } else {
            dup2(outPipe[1], 1);
        }
        if (!options.stderrFile.empty()) {
            const int file = open(options.stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            if (file < 0) _exit(126);
            dup2(file, 2);
            close(file);
        }
        // A reading end left open in the child would keep its writes from failing after the parent
        // has closed its own.
        if (outPipe[0] >= 0) close(outPipe[0]);
        close(outPipe[1]);
        if (options.pipeStdin) {
            dup2(inPipe[0], 0);
            close(inPipe[0]);
            // With this copy of the writing end open, the child would itself keep its input from
            // ever ending.
            close(inPipe[1]);
        } else {
            const int null = open("/dev/null", O_RDONLY);
            dup2(null, 0);
            close(null);
        }
        // The run is a process group of its own, so that what it started
        // (strace's tracee, an emulator's) dies with it at its limit.
        setpgid(0, 0);
        // Comes after the redirections, which would otherwise fill these numbers again.
        for (const int fd : options.closed) close(fd);
        // Done before the change of user, so a test run by root can start the child in a folder
        // that nobody may not enter.
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
        // Root may start threads past any limit: as nobody, the only
        // process of that user, the limit of one process holds.
        if ((options.asNobody || options.noThreads) && geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(126);
        if (options.umask >= 0) umask(static_cast<mode_t>(options.umask));
        if (options.noThreads) {
            const struct rlimit limit = {1, 1};
            setrlimit(RLIMIT_NPROC, &limit);
        }
        if (options.fileSize != 0) {
            const struct rlimit limit = {options.fileSize, options.fileSize};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (options.addressSpace != 0) {
            const struct rlimit limit = {options.addressSpace, options.addressSpace};
            setrlimit(RLIMIT_AS, &limit);
        }
        // Set before execvp, so a PATH given here is also the one searched for the program.
        for (const auto& [name, value] : options.env) {
            if (value == "\x01")
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
        execvp(cargv[0], cargv.data());
        // Reached only if execvp failed; a setup step that fails above exits with 126 instead.
        _exit(127);
    }
    // While the parent holds a writing end, its read loop would never see the end of the output.
    close(outPipe[1]);
    // The watchdog kills the child when it has run for its limit, unless
    // it has ended (and is reaped) by then.
    std::mutex reaping;
    std::condition_variable reaped;
    // `ended` is guarded by `reaping`; `killed` is read only after the watchdog is joined.
    bool ended = false, killed = false;
    const bool limitSet = options.killAfter.count() > 0;
    const std::chrono::microseconds limit = limitSet ? options.killAfter : DefaultTimeLimit(options);
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> hold(reaping);
        // False only when the limit has passed with `ended` still unset. The lock is held again by
        // then, so the child cannot be reaped before the kills below.
        if (!reaped.wait_for(hold, limit, [&] { return ended; })) {
            // The group may not exist yet if the child has not reached setpgid, hence the second
            // kill for the child alone.
            kill(-child, SIGKILL);
            kill(child, SIGKILL);
            killed = true;
            if (!limitSet)
                std::fprintf(stderr, "%s was still running after %lld s: killed\n", exe.c_str(),
                             static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(limit).count()));
        }
    });
    std::thread feeder;
    if (options.pipeStdin) {
        close(inPipe[0]);
        // A thread of its own, because a parent that wrote all the input first could wait on a
        // child that is itself waiting for its output to be read.
        feeder = std::thread([fd = inPipe[1], &data = options.stdinData] {
            // Holds for the whole process: a child that stops reading then makes write fail, which
            // ends the loop, instead of ending the tests.
            std::signal(SIGPIPE, SIG_IGN);
            size_t done = 0;
            while (done < data.size()) {
                const ssize_t put = write(fd, data.data() + done, data.size() - done);
                if (put <= 0) break;
                done += static_cast<size_t>(put);
            }
            close(fd);
        });
    }
    ToolResult result;
    char chunk[65536];
    size_t lines = 0;
    while (outPipe[0] >= 0) {
        const ssize_t got = read(outPipe[0], chunk, sizeof chunk);
        if (got > 0) {
            for (ssize_t i = 0; i < got; ++i) {
                result.out += chunk[i];
                // An outputLines of -1 becomes the largest size_t, which the count does not reach,
                // so all is read. With 2, "a\nb\nc\n" is kept as "a\nb\n".
                if (chunk[i] == '\n' && ++lines == static_cast<size_t>(options.outputLines)) break;
            }
            if (lines == static_cast<size_t>(options.outputLines)) break;
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    // Closed before the wait, so a child still writing after its last wanted line meets a broken
    // pipe rather than a full one.
    if (outPipe[0] >= 0) close(outPipe[0]);
    if (feeder.joinable()) feeder.join();
    int status = 0;
    struct rusage usage = {};
    // Reaped under the lock, so that the watchdog never kills another
    // process that took the child's number.
    for (;;) {
        {
            const std::lock_guard<std::mutex> hold(reaping);
            // WNOHANG keeps the lock short: a wait that blocked here would shut out the watchdog,
            // and a hanging child would never be killed.
            const pid_t done = wait4(child, &status, WNOHANG, &usage);
            ended = done == child || (done < 0 && errno != EINTR);
        }
        if (ended) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    reaped.notify_all();
    watchdog.join();
    result.killed = killed;
    result.maxRssKiB = usage.ru_maxrss;
    // A child ended by SIGKILL gives code -1 and signal 9.
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

}  // namespace

std::string Completions(const std::string& script, const std::string& words, int current, const std::string& cwd) {
    ToolOptions options;
    options.useRunner = false;
    options.cwd = cwd;
    // The second "bash" fills $0, so the script is $1. $2 stands unquoted in the array so that
    // bash splits it: "tool --fi" becomes two words, the second being number 1.
    return RunTool("bash", {"-c", "source \"$1\"; COMP_WORDS=($2); COMP_CWORD=$3; _varnex_and_link; "
                                  "printf '%s\\n' \"${COMPREPLY[@]}\"",
                            "bash", script, words, std::to_string(current)},
                   options)
        .out;
}

ToolResult RunTool(const std::string& exe, const std::vector<std::string>& args, const ToolOptions& options) {
    ToolResult result = RunOnce(exe, args, options);
    // Wine's loader now and then fails to start a program at all, and its
    // launcher prints this on standard output in place of the program's:
    // nothing of the program has run, so the start is tried once more.
    if (std::getenv("TOOL_RUNNER") != nullptr && options.useRunner && result.code != 0 &&
        result.out.find("ShellExecuteEx failed") != std::string::npos) {
        std::fprintf(stderr, "Wine could not start %s; trying once more\n", exe.c_str());
        std::this_thread::sleep_for(std::chrono::seconds(1));
        // The second result replaces the first, whatever it is.
        result = RunOnce(exe, args, options);
    }
    return result;
}
