// varnex run as a program, in a fresh folder per test.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <random>
#include <cstdlib>
#include <chrono>
#include <iostream>
#include <cstring>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "options.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"
#include "support/walk_model.h"

namespace {

std::string VarnexExe() { return ToolPath("VARNEX_EXE", VARNEX_NATIVE_EXE); }

ToolResult RunVarnex(const std::vector<std::string>& args, const ToolOptions& options = {}) {
    return RunTool(VarnexExe(), args, options);
}

std::string Usage() {
    return Lines({"", "Usage:", "Varnex.exe InputFileName OutputFileName",
                  "Varnex.exe InputFileName OutputFileName OldString",
                  "Varnex.exe InputFileName OutputFileName OldString NewString"});
}

// What a wrong count after an option prints: the forms of the options.
std::string OptionForms() {
    return Lines({"Usage: varnex [OPTION]... InputFileName OutputFileName [OldString [NewString]]",
                  "       varnex [OPTION]... --in-place FILE [OldString [NewString]]",
                  "       varnex --to-crlf|--to-lf [OPTION]... --in-place FILE...",
                  "       varnex --info [--quiet] [--to-crlf|--to-lf] InputFileName..."});
}

std::string Report(uint64_t in, uint64_t out) {
    return Lines({"count = 1", "iStringLength = " + std::to_string(in),
                  "oStringLength = " + std::to_string(out)});
}

std::string TextOf(size_t size);

// Reads the FIFO `path` on a thread of its own, handing each chunk to
// `take`, until every writer has closed it. A run that ends before it
// opens the FIFO (a program that could not start) must not leave the
// reader waiting in its open() for ever: Finish() opens the FIFO for
// writing itself until the reader has ended, which ends that open and
// then the reading.
class FifoReader {
public:
    FifoReader(const std::string& path, std::function<void(const char*, size_t)> take)
        : path_(path), thread_([this, take] {
              const int fd = open(path_.c_str(), O_RDONLY);
              static thread_local char chunk[1 << 20];
              for (ssize_t got; fd >= 0 && (got = read(fd, chunk, sizeof chunk)) > 0;)
                  take(chunk, static_cast<size_t>(got));
              if (fd >= 0) close(fd);
              done_ = true;
          }) {}
    ~FifoReader() { Finish(); }
    void Finish() {
        while (!done_) {
            const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (thread_.joinable()) thread_.join();
    }

private:
    std::string path_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

#define POSIX_ONLY() \
    if (WindowsTool()) GTEST_SKIP() << "POSIX files and devices only"
// What an emulator of another architecture changes: the program cannot
// run without it, and its memory and threads count in the limits.
#define NATIVE_ONLY(why) \
    if (EmulatedTool()) GTEST_SKIP() << "under an emulator: " << why

TEST(VarnexArguments, WrongCountOrEmptyOldStringPrintsUsage) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"in"},
        {"in", "out", "a", "b", "extra"},
        {"in", "out", ""},
        {"in", "out", "", "x"},
    };
    for (const auto& args : cases) {
        TempDir dir;
        WriteFile(dir / "in", "a\n");
        ToolOptions options;
        options.cwd = dir.str();
        const ToolResult r = RunVarnex(args, options);
        EXPECT_EQ(r.code, 1) << args.size() << " arguments";
        EXPECT_EQ(r.out, Usage());
        EXPECT_FALSE(Exists(dir / "out")) << "output created with " << args.size() << " arguments";
    }
}

// --help (-h, and on Windows /?) and --version, each as the one argument,
// on standard output with code 0; anywhere else the words are file names.
TEST(VarnexArguments, HelpAndVersion) {
    std::vector<std::string> help = {"--help", "-h"};
    if (WindowsTool()) help.push_back("/?");
    const std::string manual = WindowsTool() ? "varnex.html, beside varnex.exe" : "man varnex";
    for (const std::string& option : help) {
        const ToolResult r = RunVarnex({option});
        EXPECT_EQ(r.code, 0) << option;
        EXPECT_EQ(r.out.rfind("Usage: varnex [OPTION]... InputFileName OutputFileName [OldString [NewString]]" + Eol(),
                              0),
                  0u)
            << option << ": " << r.out;
        // Every option of the table, each on a line of its own, with the
        // name of the value it takes.
        for (size_t i = 0; i < kOptionCount; ++i) {
            const std::string word = std::string(kOptions[i].word) +
                                     (kOptions[i].valueName != nullptr ? std::string(" ") + kOptions[i].valueName : "");
            EXPECT_NE(r.out.find(Eol() + "  " + word + "  "), std::string::npos) << word;
        }
        const std::string last = "The manual: " + manual + Eol();
        EXPECT_TRUE(r.out.size() > last.size() && r.out.substr(r.out.size() - last.size()) == last) << r.out;
    }
    const ToolResult version = RunVarnex({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, Lines({std::string("varnex ") + PROJECT_VERSION_TEXT}));
    // Text that cannot be written is a failure, as it is for coreutils.
    if (!WindowsTool()) {
        for (const char* option : {"--help", "--version"}) {
            ToolOptions full;
            full.stdoutFile = "/dev/full";
            EXPECT_EQ(RunVarnex({option}, full).code, 4) << option << " > /dev/full";
            if (!EmulatedTool()) {
                ToolOptions closed;
                closed.closed = {1};
                closed.useRunner = false;
                EXPECT_EQ(RunVarnex({option}, closed).code, 4) << option << " >&-";
            }
        }
    }

    TempDir dir;
    ToolOptions options;
    options.cwd = dir.str();
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string out;
    };
    std::vector<Case> asNames = {
        {{"--help", "out"}, 2, Lines({"I can't open input file: \"--help\"."})},
        {{"--version", "out", "a"}, 2, Lines({"I can't open input file: \"--version\"."})},
        {{"./--help"}, 1, Usage()},
        {{"-h", "--version"}, 2, Lines({"I can't open input file: \"-h\"."})},
    };
    if (!WindowsTool()) asNames.push_back({{"/?"}, 1, Usage()});
    for (const Case& c : asNames) {
        const ToolResult r = RunVarnex(c.args, options);
        EXPECT_EQ(r.code, c.code) << c.args[0];
        EXPECT_EQ(r.out, c.out) << c.args[0];
    }
    EXPECT_FALSE(Exists(dir / "out"));
}

// bash's completion offers every option of the table, as --help lists
// them, and nothing for the word an option takes.
TEST(VarnexArguments, CompletionOffersEveryOption) {
    if (WindowsTool()) GTEST_SKIP() << "bash's completion is the POSIX packages'";
    NATIVE_ONLY("the completion runs the program as a shell would");
    const auto offered = [](const std::string& words, int current) {
        return Completions(COMPLETION_SCRIPT, VarnexExe() + " " + words, current);
    };
    const std::string all = offered("--", 1);
    for (size_t i = 0; i < kOptionCount; ++i)
        EXPECT_NE(all.find(std::string(kOptions[i].word) + "\n"), std::string::npos) << kOptions[i].word << " in " << all;
    EXPECT_EQ(offered("--to", 1), "--to-crlf\n--to-lf\n");
    EXPECT_EQ(offered("--in-place --backup --", 3), "\n") << "a suffix is offered no option";
    EXPECT_EQ(offered("--quiet in.txt --", 3), "\n") << "after a file name no option";
}

TEST(VarnexArguments, EmptyOldStringLeavesAnExistingOutputAlone) {
    TempDir dir;
    WriteFile(dir / "in", "a\n");
    WriteFile(dir / "out", "keep");
    EXPECT_EQ(RunVarnex({dir / "in", dir / "out", ""}).code, 1);
    EXPECT_EQ(ReadFile(dir / "out"), "keep");
}

// The options, before the file names.
class VarnexOptions : public testing::Test {
protected:
    ToolResult Run(const std::vector<std::string>& args) {
        ToolOptions options;
        options.cwd = dir_.str();
        return RunVarnex(args, options);
    }
    TempDir dir_;
};

// --to-crlf gives each LF that no CR comes before a CR, also across a
// window's end, so that a file converted twice is the file converted once;
// --to-lf makes each CR LF an LF. Each with the windows and report of its
// strings, as one walk over the whole input would give them.
TEST_F(VarnexOptions, LineEndsBothWays) {
    std::string input = "a\r\nb\nc\r\r\n\rd\n";
    input += std::string(kW - input.size() - 1, 'x') + "\r\n" + std::string(100, 'y') + "\n\r";
    WriteFile(dir_ / "in", input);
    for (const bool toCrLf : {true, false}) {
        const ModelRun model = ModelLineEnds(input, toCrLf);
        const ToolResult r = Run({toCrLf ? "--to-crlf" : "--to-lf", "in", "out"});
        EXPECT_EQ(r.code, 0) << r.out;
        EXPECT_EQ(r.out, ModelReport(model.windows, Eol()));
        EXPECT_TRUE(ReadFile(dir_ / "out") == model.output) << toCrLf;
        const std::string start = toCrLf ? "a\r\nb\r\nc\r\r\n\rd\r\n" : "a\nb\nc\r\n\rd\n";
        EXPECT_EQ(ReadFile(dir_ / "out").substr(0, start.size()), start);
        const ToolResult again = Run({toCrLf ? "--to-crlf" : "--to-lf", "out", "again"});
        EXPECT_EQ(again.code, 0);
        if (toCrLf) {
            EXPECT_TRUE(ReadFile(dir_ / "again") == ReadFile(dir_ / "out")) << "converted twice";
        }
    }
}

TEST_F(VarnexOptions, EscapesTakeAnyByte) {
    WriteFile(dir_ / "in", std::string("a\r\nb\tc\\d\0e", 10));
    struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"--escapes", "in", "out", "\\r\\n", "\\n"}, std::string("a\nb\tc\\d\0e", 9)},
        {{"--escapes", "in", "out", "\\t"}, std::string("a\r\nb\r\nc\\d\0e", 11)},
        {{"--escapes", "in", "out", "\\x00", "<NUL>"}, "a\r\nb\tc\\d<NUL>e"},
        {{"--escapes", "in", "out", "\\\\", "/"}, std::string("a\r\nb\tc/d\0e", 10)},
        {{"--escapes", "in", "out", "\\x62", "\\x42\\x00"}, std::string("a\r\nB\0\tc\\d\0e", 11)},
        // Without the option a backslash is a byte, as always.
        {{"in", "out", "\\", "/"}, std::string("a\r\nb\tc/d\0e", 10)},
        {{"in", "out", "\\t", "T"}, std::string("a\r\nb\tc\\d\0e", 10)},
    };
    for (const auto& c : cases) {
        const ToolResult r = Run(c.args);
        EXPECT_EQ(r.code, 0) << c.args[3] << ": " << r.out;
        EXPECT_EQ(ReadFile(dir_ / "out"), c.out) << c.args[3];
    }
}

// What is refused is refused before any file is opened: a bad escape, an
// option that does not go with those before it (code 1 and a message), or
// a number of arguments the run does not take (the usage).
TEST_F(VarnexOptions, RefusedBeforeAnyFileIsOpened) {
    WriteFile(dir_ / "in", "a\n");
    WriteFile(dir_ / "out", "keep");
    struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"--escapes", "in", "out", "\\q"}, Lines({"Bad escape in \"\\q\"."})},
        {{"--escapes", "in", "out", "a", "b\\"}, Lines({"Bad escape in \"b\\\"."})},
        {{"--escapes", "in", "out", "\\x4"}, Lines({"Bad escape in \"\\x4\"."})},
        {{"--to-crlf", "--to-lf", "in", "out"}, Lines({"The option --to-lf does not go with the options before it."})},
        {{"--escapes", "--to-lf", "in", "out"}, Lines({"The option --to-lf does not go with the options before it."})},
        {{"--info", "--keep-date", "in"}, Lines({"The option --keep-date does not go with the options before it."})},
        {{"--to-crlf", "in", "out", "a"}, OptionForms()},
        {{"--to-lf", "in"}, OptionForms()},
        {{"--escapes", "in", "out"}, OptionForms()},
        {{"--info", "--to-lf"}, OptionForms()},
        {{"--keep-date", "in"}, OptionForms()},
        {{"--", "in"}, Usage()},
        {{"--escapes", "in", "out", ""}, OptionForms()},
    };
    for (const auto& c : cases) {
        const ToolResult r = Run(c.args);
        EXPECT_EQ(r.code, 1) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(r.out, c.out) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(ReadFile(dir_ / "out"), "keep") << c.args[0] << " " << c.args[1];
        EXPECT_FALSE(Exists(dir_ / "in.out"));
    }
}

// Only the option words are options, and only before the file names; "--"
// ends them, so a file named like an option is reached after it, or as
// ./--name.
TEST_F(VarnexOptions, OtherWordsAreFileNames) {
    WriteFile(dir_ / "--to-lf", "a\r\n");
    WriteFile(dir_ / "in", "a\r\n");
    const std::string crCrLf = "a\r\r\n";
    struct {
        std::vector<std::string> args;
        std::string file, bytes;
    } cases[] = {
        {{"--", "--to-lf", "out"}, "out", crCrLf},
        {{"./--to-lf", "out"}, "out", crCrLf},
        {{"--to-crlf", "--", "--to-lf", "out"}, "out", "a\r\n"},
        {{"in", "--to-crlf"}, "--to-crlf", crCrLf},
        {{"--to-lf", "--", "in", "--info"}, "--info", "a\n"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(dir_ / c.file);
        const ToolResult r = Run(c.args);
        EXPECT_EQ(r.code, 0) << c.args[0] << ": " << r.out;
        EXPECT_EQ(ReadFile(dir_ / c.file), c.bytes) << c.args[0];
    }
}

// --info counts each kind of line end and writes nothing; its code tells a
// file with CR LF line ends (10) from one without (0).
TEST_F(VarnexOptions, InfoCountsTheLineEnds) {
    struct {
        std::string bytes;
        std::string counts;
        int code;
    } cases[] = {
        {"a\nb\n", "LF=2 CRLF=0 CR=0", 0},
        {"a\r\nb\r\n", "LF=0 CRLF=2 CR=0", 10},
        {"a\r\nb\nc\rd\r", "LF=1 CRLF=1 CR=2", 10},
        {"", "LF=0 CRLF=0 CR=0", 0},
        {"\r\r\n\n", "LF=1 CRLF=1 CR=1", 10},
        {std::string(kW - 1, 'x') + "\r\n" + std::string(kW, '\n'), "LF=1048576 CRLF=1 CR=0", 10},
    };
    for (const auto& c : cases) {
        WriteFile(dir_ / "in", c.bytes);
        const ToolResult r = Run({"--info", "in"});
        std::string counts = c.counts;
        std::replace(counts.begin(), counts.end(), ' ', '\n');
        EXPECT_EQ(r.code, c.code) << c.counts;
        EXPECT_EQ(r.out, Lines({counts.substr(0, counts.find('\n')), counts.substr(counts.find('\n') + 1,
                                counts.rfind('\n') - counts.find('\n') - 1), counts.substr(counts.rfind('\n') + 1)}));
    }
    const ToolResult missing = Run({"--info", "missing"});
    EXPECT_EQ(missing.code, 2);
    EXPECT_EQ(missing.out, Lines({"I can't open input file: \"missing\"."}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.str()), std::filesystem::directory_iterator()), 1)
        << "--info wrote a file";
}

// --keep-date gives the output the input's modification time, with any
// conversion.
TEST_F(VarnexOptions, KeepDate) {
    WriteFile(dir_ / "in", "a\nb\n");
    const auto date = std::filesystem::file_time_type(std::chrono::hours(24 * 365 * 40));
    std::filesystem::last_write_time(dir_ / "in", date);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--keep-date", "in", "out"}, {"--keep-date", "--to-lf", "in", "out"},
             {"--to-crlf", "--keep-date", "in", "out"}, {"--keep-date", "--escapes", "in", "out", "\\n", "\\t"}}) {
        std::filesystem::remove(dir_ / "out");
        EXPECT_EQ(Run(args).code, 0) << args[1];
        EXPECT_TRUE(std::filesystem::last_write_time(dir_ / "out") == date) << args[1];
    }
    EXPECT_EQ(Run({"in", "out"}).code, 0);
    EXPECT_FALSE(std::filesystem::last_write_time(dir_ / "out") == date) << "the date kept without the option";
    EXPECT_EQ(Run({"--keep-date", "in", WindowsTool() ? "NUL" : "/dev/null"}).code, 0) << "a device keeps no date";
}

// A date that cannot be set, on an output of another user that nobody may
// write but not date, is a failure: code 4, with the output whole.
TEST_F(VarnexOptions, DateThatCannotBeSetIsAFailure) {
    POSIX_ONLY();
    if (geteuid() != 0) GTEST_SKIP() << "as root only: the output is root's, the run nobody's";
    const std::string exe = RunnableByNobody(VarnexExe(), dir_.str());
    if (exe.empty()) GTEST_SKIP() << "nobody cannot run " << VarnexExe();
    WriteFile(dir_ / "in", "a\nb\n");
    WriteFile(dir_ / "out", "old");
    std::filesystem::permissions(dir_ / "out", std::filesystem::perms(0666));
    ToolOptions options;
    options.asNobody = true;
    options.stderrFile = dir_ / "errors";  // what a runner says, should it fail
    const ToolResult r = RunTool(exe, {"--keep-date", dir_ / "in", dir_ / "out"}, options);
    EXPECT_EQ(r.code, 4) << ReadFile(dir_ / "errors");
    EXPECT_EQ(r.out, Report(4, 6) + Lines({"I can't give output file \"" + (dir_ / "out") + "\" the input's date."}));
    EXPECT_EQ(ReadFile(dir_ / "out"), "a\r\nb\r\n");
}

// CR LF to LF after windows whose buffers held other bytes: a CR at the
// end of the input, after a pair, stays.
TEST_F(VarnexOptions, LoneCrAtTheEndAfterWindowsOfLf) {
    const std::string input = std::string(3 * kW, '\n') + "\r\n\r";
    WriteFile(dir_ / "in", input);
    const ModelRun model = ModelLineEnds(input, false);
    const ToolResult r = Run({"--to-lf", "in", "out"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, ModelReport(model.windows, Eol()));
    const std::string out = ReadFile(dir_ / "out");
    EXPECT_TRUE(out == model.output) << out.size() << " bytes, ending " << int(out.back());
}

TEST(VarnexFiles, MissingInputCreatesNoOutput) {
    TempDir dir;
    const ToolResult r = RunVarnex({dir / "no such file", dir / "out"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, Lines({"I can't open input file: \"" + (dir / "no such file") + "\"."}));
    EXPECT_FALSE(Exists(dir / "out"));
}

// Names that the ANSI code page cannot hold open on Windows too (from the
// wide command line); a message shows the name as the console does, with
// '?' for each such character there.
TEST(VarnexFiles, NamesOutsideTheAnsiCodePage) {
    TempDir dir;
    WriteFile(dir / "Отчёт.txt", "a\nb\n");
    const ToolResult r = RunVarnex({dir / "Отчёт.txt", dir / "Отчёт-dos.txt"});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(ReadFile(dir / "Отчёт-dos.txt"), "a\r\nb\r\n");
    // One '?' a character, one outside the Basic Multilingual Plane too.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {dir / "Пусто\U0001F600.txt", dir / "out"}, {dir / "Отчёт.txt", dir / "Нет/out"}}) {
        const bool input = args[1] == dir / "out";
        const std::string name = args[input ? 0 : 1];
        // Code page 1252 has none of these letters.
        std::string shown = name;
        if (WindowsTool()) {
            shown.clear();
            for (size_t i = 0; i < name.size(); ++i) {
                const auto c = static_cast<unsigned char>(name[i]);
                if (c < 0x80) shown += name[i];
                if (c >= 0xC0) shown += '?';
            }
        }
        const ToolResult missing = RunVarnex(args);
        EXPECT_EQ(missing.code, input ? 2 : 3);
        EXPECT_EQ(missing.out,
                  Lines({std::string(input ? "I can't open input file: \"" : "I can't open output file: \"") + shown +
                         "\"."}));
    }
}

TEST(VarnexFiles, DirectoryAsInputCannotBeOpened) {
    TempDir dir;
    ToolOptions options;
    options.cwd = dir.str();
    const ToolResult r = RunVarnex({".", "out"}, options);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, Lines({"I can't open input file: \".\"."}));
    EXPECT_FALSE(Exists(dir / "out"));
}

TEST(VarnexFiles, UnopenableOutputIsCodeThree) {
    TempDir dir;
    WriteFile(dir / "in", "a\n");
    std::filesystem::create_directory(dir / "sub");
    const ToolResult r = RunVarnex({dir / "in", dir / "sub"});
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.out, Lines({"I can't open output file: \"" + (dir / "sub") + "\"."}));
}

// The same file named as input and output, under several spellings and
// through links: the output is refused and the file stays as it was.
TEST(VarnexFiles, SameFileUnderAnotherNameIsNeverEmptied) {
    TempDir dir;
    const std::string content = "one\ntwo\n";
    WriteFile(dir / "f.txt", content);
    std::filesystem::create_directory(dir / "sub");
    std::filesystem::create_hard_link(dir / "f.txt", dir / "hard.txt");
    std::filesystem::create_symlink(dir / "f.txt", dir / "soft.txt");
    std::vector<std::string> spellings = {
        "f.txt", "./f.txt", "sub/../f.txt", dir / "f.txt", "hard.txt", "soft.txt"};
    if (WindowsTool()) spellings.insert(spellings.end(), {"F.TXT", ".\\f.txt", "sub\\..\\F.txt"});
    for (const std::string& output : spellings) {
        ToolOptions options;
        options.cwd = dir.str();
        const ToolResult r = RunVarnex({"f.txt", output}, options);
        EXPECT_EQ(r.code, 3) << output;
        EXPECT_EQ(r.out, Lines({"I can't open output file: \"" + output + "\"."}));
        EXPECT_EQ(ReadFile(dir / "f.txt"), content) << output;
    }
}

struct ModeCase {
    const char* name;
    std::vector<std::string> strings;  // OldString and NewString, as given
    std::string input, output;
};

void PrintTo(const ModeCase& c, std::ostream* out) { *out << c.name; }

class VarnexModes : public testing::TestWithParam<ModeCase> {};

TEST_P(VarnexModes, ReplacesAndReports) {
    const ModeCase& c = GetParam();
    TempDir dir;
    WriteFile(dir / "in", c.input);
    std::vector<std::string> args = {dir / "in", dir / "out"};
    args.insert(args.end(), c.strings.begin(), c.strings.end());
    const ToolResult r = RunVarnex(args);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, Report(c.input.size(), c.output.size()));
    EXPECT_EQ(ReadFile(dir / "out"), c.output);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VarnexModes,
    testing::Values(
        ModeCase{"LfBecomesCrLf", {}, "a\nb\n\nc", "a\r\nb\r\n\r\nc"},
        ModeCase{"ExistingCrLfGainsACr", {}, "a\r\nb\r\n", "a\r\r\nb\r\r\n"},
        ModeCase{"OldStringBecomesCrLf", {";"}, "a;b;c", "a\r\nb\r\nc"},
        ModeCase{"OldStringBecomesNewString", {"ab", "X"}, "cabab", "cXX"},
        ModeCase{"EmptyNewStringDeletes", {", ", ""}, "a, b, c", "abc"},
        ModeCase{"StringsWithBlanksAndQuotesAreTakenAsGiven", {"a \"b", "\\n"},
                 "xa \"by", "x\\ny"},
        ModeCase{"InputShorterThanOldStringIsCopied", {"abc", "X"}, "ab", "ab"},
        ModeCase{"EmptyInput", {}, "", ""}),
    [](const testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

TEST(VarnexFiles, ReplacesAnExistingOutput) {
    TempDir dir;
    WriteFile(dir / "in", "a\n");
    WriteFile(dir / "out", std::string(5000, 'z'));
    EXPECT_EQ(RunVarnex({dir / "in", dir / "out"}).code, 0);
    EXPECT_EQ(ReadFile(dir / "out"), "a\r\n");
}

// Several windows, with an occurrence across the first boundary.
TEST(VarnexWindows, OccurrenceAcrossABoundary) {
    const size_t w = kW;
    std::string input(2 * w + 17, '.');
    input.replace(w - 2, 4, "wxyz");
    TempDir dir;
    WriteFile(dir / "in", input);
    const ToolResult r = RunVarnex({dir / "in", dir / "out", "wxyz", "W"});
    const ModelRun model = ModelWalk(input, "wxyz", "W");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, ModelReport(model.windows, Eol()));
    EXPECT_TRUE(ReadFile(dir / "out") == model.output);
}

TEST(VarnexFiles, OutputGetsReadAndWritePermission) {
    POSIX_ONLY();
    TempDir dir;
    WriteFile(dir / "in", "a\n");
    ToolOptions options;
    options.umask = 022;
    ASSERT_EQ(RunVarnex({dir / "in", dir / "out"}, options).code, 0);
    struct stat info;
    ASSERT_EQ(stat((dir / "out").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST(VarnexFiles, FullDiskIsAFailure) {
    POSIX_ONLY();
    TempDir dir;
    WriteFile(dir / "in", std::string(3 * kW, 'x'));
    const ToolResult r = RunVarnex({dir / "in", "/dev/full"});
    EXPECT_EQ(r.code, 4);
    EXPECT_EQ(r.out, Lines({"count = 1", "iStringLength = " + std::to_string(kW), "oStringLength = " + std::to_string(kW),
                            "I can't write output file: \"/dev/full\"."}));
}

TEST(VarnexFiles, FailedReadIsAFailure) {
    POSIX_ONLY();
    TempDir dir;
    // Reading a process's memory at offset 0 fails with an I/O error.
    const ToolResult r = RunVarnex({"/proc/self/mem", dir / "out"});
    EXPECT_EQ(r.code, 4);
    EXPECT_EQ(r.out, Lines({"I can't read input file: \"/proc/self/mem\"."}));
}

// Whether the build runs under the sanitizer `name` (SANITIZER, from the
// build: "address,undefined", "thread"...), whose run time has an
// allocator of its own and, for address and thread, needs terabytes of
// address space.
bool Sanitized(const std::string& name) {
    const std::string list = std::string(",") + SANITIZER + ",";
    return list.find("," + name + ",") != std::string::npos;
}
bool LargeSanitizerRunTime() { return Sanitized("address") || Sanitized("thread"); }

TEST(VarnexFiles, BufferThatCannotBeAllocatedIsAFailure) {
    POSIX_ONLY();
    NATIVE_ONLY("the emulator's own address space counts in the limit");
    TempDir dir;
    WriteFile(dir / "in", std::string(kW, 'a'));
    ToolOptions options;
    // The sanitizer's allocator, which needs a large address space, refuses instead.
    if (Sanitized("address"))
        options.env["ASAN_OPTIONS"] = "exitcode=86:allocator_may_return_null=1:max_allocation_size_mb=4096";
    else if (Sanitized("thread"))
        options.env["TSAN_OPTIONS"] = "exitcode=86:halt_on_error=1:allocator_may_return_null=1:max_allocation_size_mb=4096";
    else
        options.addressSpace = 512ull << 20;  // the output would take 100 GB
    const ToolResult r = RunVarnex({dir / "in", dir / "out", "a", std::string(100000, 'b')}, options);
    EXPECT_EQ(r.code, 4);
    EXPECT_EQ(r.out, Lines({"Not enough memory."}));
}

// A pipe cannot be measured; it still gives the windows a file would.
TEST(VarnexFiles, PipeAsInputGivesTheWindowsOfAFile) {
    POSIX_ONLY();
    std::string input;
    for (int i = 0; input.size() < 2 * kW + 1000; ++i) input += "line " + std::to_string(i) + "\n";
    TempDir dir;
    WriteFile(dir / "in", input);
    const ToolResult fromFile = RunVarnex({dir / "in", dir / "out-file", "\n1", "<>"});
    ToolOptions options;
    options.pipeStdin = true;
    options.stdinData = input;
    const ToolResult fromPipe = RunVarnex({"/dev/stdin", dir / "out-pipe", "\n1", "<>"}, options);
    EXPECT_EQ(fromPipe.code, 0);
    EXPECT_EQ(fromPipe.out, fromFile.out);
    EXPECT_EQ(fromPipe.out, ModelReport(ModelWalk(input, "\n1", "<>").windows));
    EXPECT_TRUE(ReadFile(dir / "out-pipe") == ReadFile(dir / "out-file"));
}

// A write that fails in a middle window or in the last one (the output may
// grow no further, as on a full disk): the report lines and the message are
// those of one pass in order, and the output holds exactly the bytes
// before the failure.
TEST(VarnexFiles, WriteThatFailsPartWay) {
    POSIX_ONLY();
    const std::string input = TextOf(3 * kW + 1000);
    const ModelRun model = ModelWalk(input, "\n", "\r\n");
    ASSERT_EQ(model.windows.size(), 4u);
    TempDir dir;
    WriteFile(dir / "in", input);
    const uint64_t middle = model.windows[0].outputLength + model.windows[1].outputLength + 4096;
    const uint64_t inLast = model.output.size() - 100;
    for (const uint64_t limit : {middle, inLast}) {
        ToolOptions options;
        options.fileSize = limit;
        const ToolResult r = RunVarnex({dir / "in", dir / "out"}, options);
        const size_t reported = limit == middle ? 3 : 4;
        const std::vector<ModelWindow> windows(model.windows.begin(), model.windows.begin() + reported);
        EXPECT_EQ(r.code, 4) << limit;
        EXPECT_EQ(r.out, ModelReport(windows) + "I can't write output file: \"" + (dir / "out") + "\".\n");
        EXPECT_TRUE(ReadFile(dir / "out") == model.output.substr(0, limit)) << limit;
    }
}

// An output that is a pipe whose reader is slow: every byte arrives, in
// order, and the report is that of a file.
TEST(VarnexFiles, PipeWithASlowReaderAsOutput) {
    POSIX_ONLY();
    const std::string input = TextOf(3 * kW + 77);
    TempDir dir;
    WriteFile(dir / "in", input);
    ASSERT_EQ(mkfifo((dir / "out").c_str(), 0644), 0);
    std::string received;
    FifoReader reader(dir / "out", [&](const char* chunk, size_t size) {
        received.append(chunk, size);
        std::this_thread::sleep_for(std::chrono::microseconds(200 * (size / 40000 + 1)));
    });
    const ToolResult r = RunVarnex({dir / "in", dir / "out", "\n", "\r\n"});
    reader.Finish();
    const ModelRun model = ModelWalk(input, "\n", "\r\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, ModelReport(model.windows));
    EXPECT_TRUE(received == model.output) << received.size() << " bytes received";
}

// Where no second thread can be started, the run is one pass on its own
// thread, with the same output and report.
TEST(VarnexFiles, RunWithoutASecondThread) {
    POSIX_ONLY();
    NATIVE_ONLY("the emulator starts threads of its own");
    const std::string input = TextOf(2 * kW + 300);
    TempDir dir;
    std::filesystem::permissions(dir.str(), std::filesystem::perms::all);  // nobody writes here
    WriteFile(dir / "in", input);
    // As root the run is nobody's.
    const std::string exe = RunnableByNobody(VarnexExe(), dir.str());
    if (exe.empty()) GTEST_SKIP() << "nobody cannot run " << VarnexExe();
    ToolOptions options;
    options.noThreads = true;
    if (Sanitized("address")) options.env["ASAN_OPTIONS"] = "exitcode=86:detect_leaks=0";  // the leak check needs a thread
    const ToolResult r = RunTool(exe, {dir / "in", dir / "out"}, options);
    const ModelRun model = ModelWalk(input, "\n", "\r\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, ModelReport(model.windows));
    EXPECT_TRUE(ReadFile(dir / "out") == model.output);
}

// Started with standard descriptors closed, the run opens no file in their
// place: its report lines cannot go into the output.
TEST(VarnexFiles, ClosedStandardDescriptors) {
    POSIX_ONLY();
    NATIVE_ONLY("the program cannot start without its emulator, which opens files of its own");
    const std::string input = "one\ntwo\n";
    for (const std::vector<int>& closed : std::vector<std::vector<int>>{{0, 1}, {1}, {0, 1, 2}, {1, 2}}) {
        TempDir dir;
        WriteFile(dir / "in", input);
        ToolOptions options;
        options.closed = closed;
        options.useRunner = false;  // a runner (valgrind) would open its own files in their place
        const ToolResult r = RunVarnex({dir / "in", dir / "out"}, options);
        EXPECT_EQ(r.code, 0) << closed.size() << " closed";
        EXPECT_EQ(ReadFile(dir / "out"), "one\r\ntwo\r\n") << closed.size() << " closed";
        EXPECT_EQ(ReadFile(dir / "in"), input);
    }
}

// A run holds both its files: another program that holds a lock on either
// keeps this run from opening it, and the output is not emptied.
TEST(VarnexFiles, FileLockedByAnotherRunIsRefused) {
    POSIX_ONLY();
    TempDir dir;
    WriteFile(dir / "in", "a\n");
    WriteFile(dir / "out", "keep");
    for (const std::string locked : {"in", "out"}) {
        const int fd = open((dir / locked).c_str(), O_RDONLY);
        ASSERT_EQ(flock(fd, LOCK_EX), 0);
        const ToolResult r = RunVarnex({dir / "in", dir / "out"});
        close(fd);
        EXPECT_EQ(r.code, locked == "in" ? 2 : 3);
        EXPECT_EQ(ReadFile(dir / "out"), "keep");
    }
}

// Sizes and counts past 32 bits: a sparse input of 4 GiB and a little more,
// with LF bytes placed past the 4 GiB mark, streamed out through a FIFO.
TEST(VarnexLarge, InputPastFourGiBIsProcessedInFull) {
    const uint64_t size = (uint64_t{4} << 30) + 5;
    TempDir dir;
    {
        const int fd = open((dir / "in").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
        ASSERT_EQ(pwrite(fd, "\n\n", 2, static_cast<off_t>(size - 3)), 2);
        close(fd);
    }
    ASSERT_EQ(mkfifo((dir / "out").c_str(), 0644), 0);
    uint64_t received = 0;
    std::string tail;
    FifoReader reader(dir / "out", [&](const char* chunk, size_t size) {
        received += size;
        tail = tail + std::string(chunk + (size > 16 ? size - 16 : 0), size > 16 ? 16 : size);
        if (tail.size() > 16) tail.erase(0, tail.size() - 16);
    });
    const ToolResult r = RunVarnex({dir / "in", dir / "out"});
    reader.Finish();
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(received, size + 2);
    EXPECT_EQ(tail, std::string(11, '\0') + "\r\n\r\n" + std::string(1, '\0'));
    const std::string last = Lines({"count = 4097", "iStringLength = 5", "oStringLength = 7"});
    ASSERT_GE(r.out.size(), last.size());
    EXPECT_EQ(r.out.substr(r.out.size() - last.size()), last);
}

// Fault injection: each case checks the message, the exit code, and that
// nothing was lost: the input is unchanged, and what was written of the
// output is the start of the right output.

std::string TextOf(size_t size) {
    std::string text;
    for (int i = 0; text.size() < size; ++i) text += "line " + std::to_string(i) + "\n";
    return text;
}

std::string Crlf(const std::string& text) { return ModelWalk(text, "\n", "\r\n").output; }

bool StartsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

// A tmpfs of 64 KiB, for a disk that fills up.
class SmallDisk {
public:
    explicit SmallDisk(const std::string& path) : path_(path) {
        std::filesystem::create_directory(path_);
        mounted_ = mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=64k") == 0;
        error_ = mounted_ ? "" : std::strerror(errno);
    }
    ~SmallDisk() {
        if (mounted_) umount(path_.c_str());
    }
    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }

private:
    std::string path_, error_;
    bool mounted_;
};

TEST(VarnexFaults, DiskThatFillsUp) {
    POSIX_ONLY();
    TempDir dir;
    SmallDisk disk(dir / "small");
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (" << disk.error()
                     << "); VarnexFiles.FullDiskIsAFailure covers a full disk with /dev/full";
    const std::string input = TextOf(3 * kW);
    WriteFile(dir / "in", input);
    const ToolResult r = RunVarnex({dir / "in", dir / "small/out"});
    EXPECT_EQ(r.code, 4);
    const std::string message = "I can't write output file: \"" + (dir / "small/out") + "\".";
    EXPECT_TRUE(r.out.size() >= message.size() &&
                r.out.substr(r.out.size() - message.size() - 1) == message + "\n")
        << r.out;
    EXPECT_TRUE(ReadFile(dir / "in") == input);
    const std::string written = ReadFile(dir / "small/out");
    EXPECT_LE(written.size(), 65536u);
    EXPECT_TRUE(StartsWith(Crlf(input), written));
}

// The tests that run the program as nobody (as root) run it wherever the
// clone lies: from a folder that only root may enter, a copy nobody can
// reach is started, also through an emulator, which would start as nobody
// and then fail to read the program.
TEST(VarnexFaults, ProgramInAFolderOnlyRootMayEnter) {
    POSIX_ONLY();
    if (geteuid() != 0) GTEST_SKIP() << "as root only: nobody is who the tests run the program as";
    TempDir root, dir;
    std::filesystem::permissions(root.str(), std::filesystem::perms::owner_all);
    std::filesystem::create_directory(root / "clone");
    std::filesystem::copy_file(VarnexExe(), root / "clone/varnex");
    const std::string exe = RunnableByNobody(root / "clone/varnex", dir.str());
    ASSERT_EQ(exe, dir / "varnex");
    ToolOptions options;
    options.asNobody = true;
    const ToolResult r = RunTool(exe, {"--version"}, options);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out, Lines({std::string("varnex ") + PROJECT_VERSION_TEXT}));
    EXPECT_NE(RunTool(root / "clone/varnex", {"--version"}, options).code, 0)
        << "the program itself, which nobody may not reach, ran";
    EXPECT_EQ(RunnableByNobody(exe, dir.str()), exe) << "a program nobody may run is itself";
}

TEST(VarnexFaults, ReadOnlyFolder) {
    POSIX_ONLY();
    TempDir dir;
    const std::string exe = RunnableByNobody(VarnexExe(), dir.str());
    if (exe.empty()) GTEST_SKIP() << "nobody cannot run " << VarnexExe();
    WriteFile(dir / "in", "a\n");
    std::filesystem::create_directory(dir / "ro");
    WriteFile(dir / "ro/out", "keep");
    std::filesystem::permissions(dir / "ro", std::filesystem::perms(0555));
    std::filesystem::permissions(dir / "ro/out", std::filesystem::perms(0444));
    ToolOptions options;
    options.asNobody = true;
    for (const std::string out : {"ro/new", "ro/out"}) {
        const ToolResult r = RunTool(exe, {dir / "in", dir / out}, options);
        EXPECT_EQ(r.code, 3) << out;
        EXPECT_EQ(r.out, Lines({"I can't open output file: \"" + (dir / out) + "\"."}));
    }
    EXPECT_FALSE(Exists(dir / "ro/new"));
    EXPECT_EQ(ReadFile(dir / "ro/out"), "keep");
}

// A run whose input is a FIFO holds its files until the FIFO's writer is
// done, which lets another run meet them.
class HeldRun {
public:
    HeldRun(const std::string& fifo, const std::string& out) : out_(out) {
        mkfifo(fifo.c_str(), 0644);
        thread_ = std::thread([this, fifo, out] { result_ = RunVarnex({fifo, out}); });
        // The FIFO opens for writing once the run has opened it for reading.
        for (int tries = 0; tries < 500 && (writer_ = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) < 0; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (writer_ >= 0) fcntl(writer_, F_SETFL, 0);
    }
    // Whether the run holds the output yet.
    // The lock is looked up in the kernel's list: a probe that took the
    // lock itself, however briefly, could make the run fail to take it.
    bool HoldsOutput() const {
        for (int tries = 0; tries < 500; ++tries) {
            struct stat info;
            if (stat(out_.c_str(), &info) == 0) {
                char file[64];
                std::snprintf(file, sizeof file, " %02x:%02x:%lu ", major(info.st_dev), minor(info.st_dev),
                              static_cast<unsigned long>(info.st_ino));
                std::istringstream locks(ReadFile("/proc/locks"));
                for (std::string line; std::getline(locks, line);)
                    if (line.find("FLOCK") != std::string::npos && line.find(file) != std::string::npos)
                        return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    ToolResult Finish(const std::string& input) {
        EXPECT_GE(writer_, 0) << "the run never opened its input";
        EXPECT_EQ(write(writer_, input.data(), input.size()), static_cast<ssize_t>(input.size()));
        close(writer_);
        thread_.join();
        return result_;
    }

private:
    std::string out_;
    std::thread thread_;
    int writer_ = -1;
    ToolResult result_;
};

TEST(VarnexFaults, OutputThatAnotherRunHolds) {
    POSIX_ONLY();
    TempDir dir;
    WriteFile(dir / "other", "x\n");
    HeldRun first(dir / "fifo", dir / "out");
    ASSERT_TRUE(first.HoldsOutput());
    const ToolResult second = RunVarnex({dir / "other", dir / "out"});
    EXPECT_EQ(second.code, 3);
    EXPECT_EQ(second.out, Lines({"I can't open output file: \"" + (dir / "out") + "\"."}));
    const ToolResult done = first.Finish("a\nb\n");
    EXPECT_EQ(done.code, 0);
    EXPECT_EQ(ReadFile(dir / "out"), "a\r\nb\r\n");
}

// The same pair of files twice at once: the second run cannot have the
// output (the input, a FIFO, is not held for one opener), and the first
// run's output is whole.
TEST(VarnexFaults, TwoRunsOnTheSamePair) {
    POSIX_ONLY();
    TempDir dir;
    HeldRun first(dir / "fifo", dir / "out");
    ASSERT_TRUE(first.HoldsOutput());
    const ToolResult second = RunVarnex({dir / "fifo", dir / "out"});
    EXPECT_EQ(second.code, 3);
    EXPECT_EQ(second.out, Lines({"I can't open output file: \"" + (dir / "out") + "\"."}));
    const std::string input = TextOf(kW + 5000);
    const ToolResult done = first.Finish(input);
    EXPECT_EQ(done.code, 0);
    EXPECT_EQ(done.out, ModelReport(ModelWalk(input, "\n", "\r\n").windows));
    EXPECT_TRUE(ReadFile(dir / "out") == Crlf(input));
}

// Signals: a write that fails is reported as the failed write it is, and
// the run is never ended silently, whatever the caller handed down.

// The report is advisory: a reader of standard output that leaves early
// (`varnex in out | head -3`, or one that never reads) costs the run
// nothing, and the output is whole.
TEST(VarnexSignals, ReportReaderThatLeaves) {
    const std::string input = TextOf(27 * kW);
    const ModelRun model = ModelWalk(input, "\n", "\r\n");
    TempDir dir;
    WriteFile(dir / "in", input);
    for (const int lines : {3, 0}) {
        ToolOptions options;
        options.outputLines = lines;
        const ToolResult r = RunVarnex({dir / "in", dir / "out"}, options);
        EXPECT_EQ(r.code, 0) << lines << " lines read; signal " << r.signal;
        EXPECT_EQ(r.out, lines == 3 ? ModelReport({model.windows[0]}, Eol()) : "");
        EXPECT_TRUE(ReadFile(dir / "out") == model.output) << lines << " lines read";
    }
}

// A FIFO whose reader leaves after 100 bytes: the write fails, and is
// reported. (Wine opens a FIFO read-write, so it never sees the reader go.)
TEST(VarnexSignals, OutputReaderThatLeaves) {
    POSIX_ONLY();
    const std::string input = TextOf(3 * kW);
    const ModelRun model = ModelWalk(input, "\n", "\r\n");
    TempDir dir;
    WriteFile(dir / "in", input);
    ASSERT_EQ(mkfifo((dir / "f").c_str(), 0644), 0);
    std::string received(100, '\0');
    std::thread reader([&] {
        const int fd = open((dir / "f").c_str(), O_RDONLY);
        size_t done = 0;
        for (ssize_t got; done < received.size() &&
                          (got = read(fd, &received[done], received.size() - done)) > 0;)
            done += static_cast<size_t>(got);
        received.resize(done);
        close(fd);
    });
    ToolOptions options;
    options.cwd = dir.str();
    const ToolResult r = RunVarnex({"in", "f"}, options);
    reader.join();
    EXPECT_EQ(r.code, 4) << "signal " << r.signal;
    EXPECT_EQ(r.out, ModelReport({model.windows[0]}) + "I can't write output file: \"f\".\n");
    EXPECT_EQ(received, model.output.substr(0, 100));
}

// Windows does not hold a device or a pipe for one opener, and neither
// does POSIX: two runs at once on /dev/null, and a device or FIFO that
// another process holds a lock on, are used as any run would use them.
TEST(VarnexDevices, AreNotHeldForOneRun) {
    POSIX_ONLY();
    TempDir dir;
    const std::string input = TextOf(kW + 10);
    WriteFile(dir / "in", input);
    const std::string report = ModelReport(ModelWalk(input, "\n", "\r\n").windows);
    {
        HeldRun first(dir / "fifo", "/dev/null");
        const ToolResult second = RunVarnex({dir / "in", "/dev/null"});
        EXPECT_EQ(second.code, 0) << second.out;
        EXPECT_EQ(second.out, report);
        const ToolResult done = first.Finish(input);
        EXPECT_EQ(done.code, 0) << done.out;
        EXPECT_EQ(done.out, report);
    }
    // A lock on a device or FIFO, held by another process.
    ASSERT_EQ(mkfifo((dir / "locked-fifo").c_str(), 0644), 0);
    const int null = open("/dev/null", O_RDONLY);
    ASSERT_EQ(flock(null, LOCK_EX), 0);
    const int fifo = open((dir / "locked-fifo").c_str(), O_RDWR);
    ASSERT_EQ(flock(fifo, LOCK_EX), 0);
    struct Case {
        std::vector<std::string> args;
        std::string report;
    } cases[] = {
        {{"/dev/null", dir / "out"}, Report(0, 0)},
        {{dir / "in", "/dev/null"}, report},
        {{dir / "in", dir / "locked-fifo"}, report},
    };
    for (const Case& c : cases) {
        std::string drained;
        std::thread reader;
        if (c.args[1] == dir / "locked-fifo")
            reader = std::thread([&] { drained = ReadFile(dir / "locked-fifo"); });
        const ToolResult r = RunVarnex(c.args);
        if (reader.joinable()) {
            const int end = open((dir / "locked-fifo").c_str(), O_WRONLY);  // lets the reader see the end
            close(fifo);
            close(end);
            reader.join();
            EXPECT_TRUE(drained == Crlf(input)) << drained.size() << " bytes through the FIFO";
        }
        EXPECT_EQ(r.code, 0) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(r.out, c.report) << c.args[0] << " " << c.args[1];
    }
    close(null);
}

// Standard output is the file that varnex would write or read: the report
// lines would mix with the bytes. Refused before anything is written, as
// the Windows shell's redirection holds the file against an exclusive open,
// and the message goes to standard error, not into the file.
// The Windows build is run through both kinds of redirection: Wine's cmd
// makes a Windows handle, the POSIX shell only hands down a descriptor.
TEST(VarnexFiles, TheReportsOwnFileIsRefused) {
    struct Case {
        std::vector<std::string> args;
        bool append;
        int code;
        std::string message;
    } cases[] = {
        {{"small", "log"}, false, 3, "I can't open output file: \"log\"."},
        {{"small", "log"}, true, 3, "I can't open output file: \"log\"."},
        {{"log", "out"}, true, 2, "I can't open input file: \"log\"."},
        {{"small", "/dev/stdout"}, false, 3, "I can't open output file: \"/dev/stdout\"."},
    };
    for (const Case& c : cases) {
        for (const bool platformShell : {false, true}) {
            if (platformShell && !WindowsTool()) continue;
            if (WindowsTool() && c.args[1] == "/dev/stdout") continue;
            TempDir dir;
            WriteFile(dir / "small", "a\nb\n");
            const std::string before = "earlier lines\n";
            WriteFile(dir / "log", before);
            const std::string what = c.args[0] + " " + c.args[1] + (c.append ? " >> log" : " > log") +
                                     (platformShell ? " through cmd" : "");
            ToolOptions options;
            options.cwd = dir.str();
            options.stderrFile = dir / "err";
            ToolResult r;
            if (platformShell) {
                std::string exe = "Z:" + VarnexExe();
                std::replace(exe.begin(), exe.end(), '/', '\\');
                r = RunTool("cmd", {"/c", exe + " " + c.args[0] + " " + c.args[1] + (c.append ? " >> " : " > ") + "log"},
                            options);
            } else {
                options.stdoutFile = dir / "log";
                options.appendStdout = c.append;
                r = RunVarnex(c.args, options);
            }
            EXPECT_EQ(r.code, c.code) << what;
            EXPECT_EQ(ReadFile(dir / "log"), c.append ? before : "") << what;
            EXPECT_NE(ReadFile(dir / "err").find(c.message + Eol()), std::string::npos) << what;
            EXPECT_FALSE(Exists(dir / "out")) << what;
        }
    }
}

// The same for a pipe or a FIFO that standard output writes to
// (`varnex in /dev/stdout | od -c`): refused before anything is written,
// the message on standard error.
// The Windows build under Wine is given the FIFO by the POSIX shell and
// tells it by its file id; /dev/stdout it cannot tell (Wine opens its
// server's standard output for that name), so that case is POSIX's.
TEST(VarnexFiles, TheReportsOwnPipeIsRefused) {
    TempDir dir;
    WriteFile(dir / "small", "a\nb\n");
    ToolOptions options;
    options.cwd = dir.str();
    options.stderrFile = dir / "err";
    // A run that took its own pipe for its input would wait for ever on it.
    options.killAfter = std::chrono::seconds(10);
    ToolResult r;
    if (!WindowsTool()) {
        r = RunVarnex({"small", "/dev/stdout"}, options);
        EXPECT_FALSE(r.killed);
        EXPECT_EQ(r.code, 3);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(ReadFile(dir / "err"), Lines({"I can't open output file: \"/dev/stdout\"."}));
        r = RunVarnex({"/dev/stdout", "out"}, options);
        ASSERT_FALSE(r.killed) << "it waited on its own pipe";
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(ReadFile(dir / "err"), Lines({"I can't open input file: \"/dev/stdout\"."}));
        EXPECT_FALSE(Exists(dir / "out"));
    }
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
    for (const bool output : {true, false}) {
        std::string received;
        std::thread reader([&] { received = ReadFile(dir / "fifo"); });
        options.stdoutFile = dir / "fifo";
        r = RunVarnex(output ? std::vector<std::string>{"small", "fifo"} : std::vector<std::string>{"fifo", "out"},
                      options);
        reader.join();
        ASSERT_FALSE(r.killed) << "it waited on its own pipe";
        EXPECT_EQ(r.code, output ? 3 : 2);
        EXPECT_EQ(received, "");
        EXPECT_NE(ReadFile(dir / "err").find(Lines({output ? "I can't open output file: \"fifo\"."
                                                          : "I can't open input file: \"fifo\"."})),
                  std::string::npos);
    }
    EXPECT_FALSE(Exists(dir / "out"));
}

// On Windows a hidden or a system file is not written over (CreateFile and
// cmd's > refuse it too): code 3, and the file as it was.
TEST(VarnexFiles, HiddenOrSystemOutputIsRefusedOnWindows) {
    if (!WindowsTool()) GTEST_SKIP() << "the Windows build only";
    TempDir dir;
    WriteFile(dir / "small", "a\nb\n");
    ToolOptions options;
    options.cwd = dir.str();
    for (const std::string attribute : {"h", "s"}) {
        WriteFile(dir / "out", "keep");
        ASSERT_EQ(RunTool("attrib", {"+" + attribute, "out"}, options).code, 0);
        if (RunTool("attrib", {"out"}, options).out.find(attribute == "h" ? " H " : "S ") == std::string::npos)
            GTEST_SKIP() << "this file system keeps no DOS attributes for Wine";
        const ToolResult r = RunVarnex({"small", "out"}, options);
        EXPECT_EQ(r.code, 3) << attribute;
        EXPECT_EQ(r.out, Lines({"I can't open output file: \"out\"."})) << attribute;
        EXPECT_EQ(ReadFile(dir / "out"), "keep") << attribute;
        ASSERT_EQ(RunTool("attrib", {"-" + attribute, "out"}, options).code, 0);
        EXPECT_EQ(RunVarnex({"small", "out"}, options).code, 0) << "no longer " << attribute;
        EXPECT_EQ(ReadFile(dir / "out"), "a\r\nb\r\n");
    }
}

// The same for a block device that standard output writes to (a loop
// device over a file of the test's own, where root may make one): refused
// as the output and as the input, and nothing reaches the device.
TEST(VarnexFiles, TheReportsOwnBlockDeviceIsRefused) {
    POSIX_ONLY();
    if (geteuid() != 0) GTEST_SKIP() << "a loop device needs root";
    if (!HaveCommand("losetup")) GTEST_SKIP() << "losetup(8) (Debian package mount) is missing";
    TempDir dir;
    WriteFile(dir / "small", "a\nb\n");
    WriteFile(dir / "disk", std::string(65536, '\0'));
    ToolOptions plain;
    plain.useRunner = false;
    const ToolResult attached = RunTool("losetup", {"--find", "--show", dir / "disk"}, plain);
    if (attached.code != 0 || attached.out.empty()) GTEST_SKIP() << "no loop device here: " << attached.out;
    const std::string device = attached.out.substr(0, attached.out.find('\n'));
    ToolOptions options;
    options.stdoutFile = device;
    options.stderrFile = dir / "err";
    const ToolResult output = RunVarnex({dir / "small", device}, options);
    const std::string outputErr = ReadFile(dir / "err");
    const ToolResult input = RunVarnex({device, dir / "out"}, options);
    EXPECT_EQ(RunTool("losetup", {"--detach", device}, plain).code, 0);
    EXPECT_EQ(output.code, 3);
    EXPECT_EQ(input.code, 2);
    EXPECT_EQ(outputErr, "I can't open output file: \"" + device + "\".\n");
    EXPECT_EQ(ReadFile(dir / "err"), "I can't open input file: \"" + device + "\".\n");
    EXPECT_EQ(ReadFile(dir / "disk").find_first_not_of('\0'), std::string::npos) << "bytes reached the device";
    EXPECT_FALSE(Exists(dir / "out"));
}

// What is not standard output's object is used: the null device as both
// (it keeps nothing to mix), and a file of another file system whose inode
// number is that of the report's file (two tmpfs mounts, in a mount
// namespace of the test's own).
TEST(VarnexFiles, WhatIsNotTheReportsOwnIsUsed) {
    POSIX_ONLY();
    TempDir dir;
    WriteFile(dir / "small", "a\nb\n");
    ToolOptions options;
    options.stdoutFile = "/dev/null";
    EXPECT_EQ(RunVarnex({dir / "small", "/dev/null"}, options).code, 0);
    EXPECT_EQ(RunVarnex({"/dev/null", dir / "out"}, options).code, 0);
    EXPECT_EQ(ReadFile(dir / "out"), "");

    if (geteuid() != 0 || !HaveCommand("unshare")) GTEST_SKIP() << "mounting needs root and unshare(1)";
    // One tmpfs per folder: the first file of each has inode number 2.
    const std::string script =
        "set -e; cd \"$1\"; mkdir one two; mount -t tmpfs none one; mount -t tmpfs none two;"
        "touch one/log two/out;"
        "[ \"$(stat -c %i one/log)\" = \"$(stat -c %i two/out)\" ] || { echo inodes differ; exit 90; };"
        "set +e; $3 \"$2\" small two/out > one/log; echo \"code $?\"; cat one/log two/out";
    ToolOptions shell;
    shell.useRunner = false;
    const char* runner = std::getenv("TOOL_RUNNER");  // an emulator or valgrind, as for any run
    const ToolResult r = RunTool("unshare", {"-m", "--propagation", "private", "sh", "-c", script, "sh",
                                             dir.str(), VarnexExe(), runner != nullptr ? runner : ""}, shell);
    if (r.code != 0 && r.out.find("code") == std::string::npos)
        GTEST_SKIP() << "no private tmpfs mounts here: " << r.out;
    EXPECT_EQ(r.out, "code 0\n" + Report(4, 6) + "a\r\nb\r\n");
}

// A limit on the address space that is enough stays enough when it grows:
// the second thread's stack is small, so it takes no room that the windows
// need. From 6 MiB (too little for a window) in steps of 1 MiB, on inputs of
// 1, 2 and 6 windows, each run either refuses with "Not enough memory." or
// gives the whole output, and from the first limit that is enough, every
// larger one is, within a few MiB of a run without a second thread.
TEST(VarnexLimits, AddressSpaceThatIsEnoughStaysEnough) {
    POSIX_ONLY();
    NATIVE_ONLY("the emulator's own address space counts in the limit");
    if (LargeSanitizerRunTime()) GTEST_SKIP() << "a sanitizer's run time needs terabytes of address space";
    TempDir dir;
    std::filesystem::permissions(dir.str(), std::filesystem::perms::all);  // nobody writes here
    std::string exe = RunnableByNobody(VarnexExe(), dir.str());
    const bool oneThread = !exe.empty();
    if (exe.empty()) exe = VarnexExe();
    // Line ends over text; and a replacement as long as its search string,
    // where every window's output has its input's length, yet is changed.
    struct Case {
        std::string input, p, q;
    };
    std::string pairs;
    while (pairs.size() < kW) pairs += "ab";
    const Case cases[] = {{TextOf(1000000), "\n", "\r\n"},
                          {TextOf(2000000), "\n", "\r\n"},
                          {TextOf(6000000), "\n", "\r\n"},
                          {pairs, "ab", "xy"},
                          {pairs + pairs, "ab", "xy"}};
    for (const Case& c : cases) {
        const std::string& input = c.input;
        const size_t size = input.size();
        const ModelRun model = ModelWalk(input, c.p, c.q);
        WriteFile(dir / "in", input);
        // The smallest limit that is enough, in MiB, with and without a second thread.
        unsigned enough[2] = {0, 0};
        for (const bool noThreads : {false, true}) {
            if (noThreads && !oneThread) break;
            for (unsigned mib = 6; mib <= 48; ++mib) {
                ToolOptions options;
                options.addressSpace = static_cast<unsigned long long>(mib) << 20;
                options.noThreads = noThreads;
                std::filesystem::remove(dir / "out");
                const ToolResult r = RunTool(exe, {dir / "in", dir / "out", c.p, c.q}, options);
                const bool whole = r.code == 0 && r.out == ModelReport(model.windows) &&
                                   ReadFile(dir / "out") == model.output;
                if (enough[noThreads] != 0) {
                    EXPECT_TRUE(whole) << size << " bytes, " << mib << " MiB, enough from "
                                       << enough[noThreads] << " MiB: code " << r.code << ", " << r.out;
                } else if (whole) {
                    enough[noThreads] = mib;
                } else {
                    // Too little is a refusal, never a wrong output.
                    EXPECT_EQ(r.code, 4) << size << " bytes, " << c.p << ", " << mib << " MiB";
                    if (r.code == 4) {
                        EXPECT_EQ(r.out.substr(r.out.size() - 19), "Not enough memory.\n") << size << " bytes, " << mib;
                    }
                }
            }
            EXPECT_NE(enough[noThreads], 0u) << size << " bytes: 48 MiB is not enough";
        }
        std::cout << size << " bytes, " << (c.p == "\n" ? "LF" : c.p) << ": enough from " << enough[0]
                  << " MiB; without a second thread "
                  << (oneThread ? std::to_string(enough[1]) + " MiB" : "not run") << "\n";
        if (oneThread) {
            EXPECT_LE(enough[0], enough[1] + 3) << size << " bytes";
        }
    }
}

}  // namespace

namespace {

// A FIFO whose reader checks that every byte through it is `fill` and
// counts them. Its reader keeps up with the pipe, no faster, so a run that
// writes into it holds its windows as long as a slow disk would make it.
class CheckingFifo {
public:
    CheckingFifo(const std::string& path, char fill) {
        mkfifo(path.c_str(), 0644);
        // A writer of our own keeps the reader from seeing the end before
        // the program has opened the FIFO, or when it never does.
        reader_ = open(path.c_str(), O_RDONLY | O_NONBLOCK);
        keepOpen_ = open(path.c_str(), O_WRONLY);
        fcntl(reader_, F_SETFL, 0);
        thread_ = std::thread([this, fill] {
            std::vector<char> chunk(1 << 20);
            for (ssize_t got; (got = read(reader_, chunk.data(), chunk.size())) > 0;) {
                received_ += static_cast<uint64_t>(got);
                if (std::count(chunk.begin(), chunk.begin() + got, fill) != got) wrong_ = true;
            }
        });
    }
    // What went through, once the program has ended.
    uint64_t Finish(bool* allFill) {
        close(keepOpen_);
        thread_.join();
        close(reader_);
        *allFill = !wrong_;
        return received_;
    }

private:
    int reader_ = -1, keepOpen_ = -1;
    std::thread thread_;
    uint64_t received_ = 0;
    bool wrong_ = false;
};

struct SizedRun {
    bool whole;      // code 0, the model's report, and every output byte
    long maxRssKiB;
    std::string out;
};

// A run over `windows` windows of 'a', each 'a' replaced by `newLength`
// bytes 'B', with the output through a CheckingFifo.
SizedRun RunOverWindows(const TempDir& dir, unsigned windows, size_t newLength,
                        unsigned long long addressSpace) {
    const std::string in = dir / ("a" + std::to_string(windows));
    if (!Exists(in)) WriteFile(in, std::string(windows * kW, 'a'));
    std::filesystem::remove(dir / "out");
    CheckingFifo fifo(dir / "out", 'B');
    ToolOptions options;
    options.addressSpace = addressSpace;
    const ToolResult r = RunVarnex({in, dir / "out", "a", std::string(newLength, 'B')}, options);
    bool allFill = false;
    const uint64_t received = fifo.Finish(&allFill);
    std::vector<ModelWindow> model;
    for (unsigned k = 0; k < windows; ++k) model.push_back({k * kW, kW, kW * newLength});
    const bool whole = r.code == 0 && r.out == ModelReport(model, Eol()) && allFill &&
                       received == windows * kW * newLength;
    return {whole, r.maxRssKiB, r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1)};
}

class VarnexMemory : public testing::TestWithParam<size_t> {};

// The windows in flight never need more room than one window alone: the
// smallest address-space limit that a run of one window fits (to the
// page) is enough for 2, 4 and 8 windows; and without a limit their
// resident memory is at most the one window's, one more window's output
// and a few MiB for the ring of windows (the common cases keep three in
// flight), since a large output is built
// while at most one other is being written.
TEST_P(VarnexMemory, WhatOneWindowFitsIsEnoughForAny) {
    POSIX_ONLY();
    NATIVE_ONLY("the emulator's own memory counts in the limit and the resident size");
    if (LargeSanitizerRunTime()) GTEST_SKIP() << "a sanitizer's run time needs terabytes of address space";
    const size_t newLength = GetParam();
    const uint64_t output = kW * newLength;
    TempDir dir;
    const unsigned long long kPage = 4096;
    const long kRingKiB = 6 << 10;  // two more windows of input, and of output where it is small
    unsigned long long fails = 1 << 20, enough = output + (64ull << 20);
    ASSERT_TRUE(RunOverWindows(dir, 1, newLength, enough).whole) << enough << " bytes are not enough";
    while (enough - fails > kPage) {
        const unsigned long long middle = (fails + enough) / 2 / kPage * kPage;
        (RunOverWindows(dir, 1, newLength, middle).whole ? enough : fails) = middle;
    }
    const long oneWindow = RunOverWindows(dir, 1, newLength, 0).maxRssKiB;
    std::cout << "NEW of " << newLength << " bytes: one window runs in " << enough / 1024
              << " KiB of address space, " << oneWindow << " KiB resident\n";
    // What the manual page and docs/details.md say is enough.
    const unsigned long long documentedMiB = newLength == 2 ? 10 : newLength == 64 ? 72 : 263;
    EXPECT_LE(enough, documentedMiB << 20) << "the documents say " << documentedMiB << " MiB";
    for (const unsigned windows : {2u, 4u, 8u}) {
        const SizedRun limited = RunOverWindows(dir, windows, newLength, enough);
        EXPECT_TRUE(limited.whole) << windows << " windows in " << enough / 1024 << " KiB: " << limited.out;
        const SizedRun free = RunOverWindows(dir, windows, newLength, 0);
        EXPECT_TRUE(free.whole) << windows << " windows";
        EXPECT_LE(free.maxRssKiB, oneWindow + static_cast<long>(output / 1024) + kRingKiB)
            << windows << " windows";
        std::cout << "  " << windows << " windows: " << free.maxRssKiB << " KiB resident\n";
    }
}

// Windows of 700 MiB of output, as a long replacement makes them, fit the
// address space of a 32-bit Windows program: it has more than 2 GiB only
// with the header flag that makes it large-address-aware.
TEST(VarnexMemoryOnWindows, LargeOutputsFit) {
    if (!WindowsTool()) GTEST_SKIP() << "the Windows build only; VarnexMemory covers POSIX";
    TempDir dir;
    const SizedRun run = RunOverWindows(dir, 3, 700, 0);
    EXPECT_TRUE(run.whole) << run.out;
}

INSTANTIATE_TEST_SUITE_P(NewLengths, VarnexMemory, testing::Values(2, 64, 255),
                         [](const testing::TestParamInfo<size_t>& info) {
                             return "New" + std::to_string(info.param);
                         });


// --in-place: the file gets exactly what a run with an output file writes,
// with the same report, in every mode, over windows and their boundaries;
// --quiet prints nothing.
class VarnexInPlace : public testing::Test {
protected:
    ToolResult Run(const std::vector<std::string>& args, ToolOptions options = {}) {
        options.cwd = dir_.str();
        return RunVarnex(args, options);
    }
    TempDir dir_;
};

TEST_F(VarnexInPlace, GivesWhatAnOutputFileGets) {
    std::string input = "a\r\nb\nc;d\r\r\n";
    input += std::string(kW - input.size() - 1, 'x') + "\r\n" + TextOf(kW) + "x;y;z\n\r";
    const std::vector<std::vector<std::string>> modes = {
        {}, {";"}, {";", ""}, {";", "[;]"}, {";", ";"}, {"--to-crlf"}, {"--to-lf"}, {"--escapes", "\\r\\n", "\\t"}, {"--quiet"},
    };
    for (const auto& mode : modes) {
        const std::string what = mode.empty() ? "(default)" : mode[0];
        std::vector<std::string> options, strings;
        for (const std::string& word : mode) (word.rfind("--", 0) == 0 ? options : strings).push_back(word);
        WriteFile(dir_ / "in", input);
        WriteFile(dir_ / "file", input);
        std::vector<std::string> copy = options;
        copy.insert(copy.end(), {"in", "out"});
        copy.insert(copy.end(), strings.begin(), strings.end());
        const ToolResult toFile = Run(copy);
        std::vector<std::string> inPlace = options;
        inPlace.insert(inPlace.end(), {"--in-place", "file"});
        inPlace.insert(inPlace.end(), strings.begin(), strings.end());
        const ToolResult r = Run(inPlace);
        EXPECT_EQ(r.code, 0) << what << ": " << r.out;
        EXPECT_EQ(r.out, toFile.out) << what;
        EXPECT_TRUE(ReadFile(dir_ / "file") == ReadFile(dir_ / "out")) << what;
        if (what == "--quiet") {
            EXPECT_EQ(r.out, "");
        }
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.str()), std::filesystem::directory_iterator()), 3)
            << what << ": a new file left";
    }
}

// A file in which nothing changes is not written at all; one that changes
// keeps its permission bits, and with --keep-date its date.
TEST_F(VarnexInPlace, WhatTheFileKeeps) {
    POSIX_ONLY();
    WriteFile(dir_ / "file", "no line end here");
    std::filesystem::permissions(dir_ / "file", std::filesystem::perms(0640));
    const auto date = std::filesystem::file_time_type(std::chrono::hours(24 * 365 * 40));
    std::filesystem::last_write_time(dir_ / "file", date);
    struct stat before, after;
    ASSERT_EQ(stat((dir_ / "file").c_str(), &before), 0);
    EXPECT_EQ(Run({"--in-place", "file"}).code, 0);
    ASSERT_EQ(stat((dir_ / "file").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "an unchanged file was written";
    EXPECT_TRUE(std::filesystem::last_write_time(dir_ / "file") == date);

    WriteFile(dir_ / "file", "a\nb\n");
    std::filesystem::last_write_time(dir_ / "file", date);
    EXPECT_EQ(Run({"--in-place", "--keep-date", "file"}).code, 0);
    EXPECT_EQ(ReadFile(dir_ / "file"), "a\r\nb\r\n");
    EXPECT_TRUE(std::filesystem::last_write_time(dir_ / "file") == date);
    ASSERT_EQ(stat((dir_ / "file").c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(Run({"--in-place", "--to-lf", "file"}).code, 0);
    EXPECT_FALSE(std::filesystem::last_write_time(dir_ / "file") == date) << "the date kept without the option";
    // As root: the owner and the group of another user's file stay.
    if (geteuid() == 0) {
        ASSERT_EQ(chown((dir_ / "file").c_str(), 65534, 65534), 0);
        EXPECT_EQ(Run({"--in-place", "file"}).code, 0);
        ASSERT_EQ(stat((dir_ / "file").c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, 65534u);
        EXPECT_EQ(after.st_gid, 65534u);
        EXPECT_EQ(after.st_mode & 07777, 0640u);
    }
}

// What is not changed in place, with its code and its reason; the file is
// left as it was, and no new file beside it.
TEST_F(VarnexInPlace, Refusals) {
    POSIX_ONLY();
    WriteFile(dir_ / "file", "a\nb\n");
    std::filesystem::create_symlink("file", dir_ / "symlink");
    std::filesystem::create_hard_link(dir_ / "file", dir_ / "second name");
    ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0644), 0);
    const struct {
        std::string name;
        int code;
        std::string why;
    } cases[] = {
        {"symlink", 3, "it is a symbolic link"},
        {"second name", 3, "it has more than one name"},
        {"fifo", 3, "it is not a regular file"},
        {"/dev/null", 3, "it is not a regular file"},
        {"-", 3, "it is not a regular file"},
        {"missing", 2, ""},
        {".", 2, ""},
    };
    for (const auto& c : cases) {
        const ToolResult r = Run({"--in-place", c.name});
        EXPECT_EQ(r.code, c.code) << c.name;
        EXPECT_EQ(r.out, Lines({c.code == 2 ? "I can't open input file: \"" + c.name + "\"."
                                            : "I can't change \"" + c.name + "\" in place: " + c.why + "."}));
    }
    EXPECT_EQ(ReadFile(dir_ / "file"), "a\nb\n");
    EXPECT_EQ(std::filesystem::read_symlink(dir_ / "symlink"), "file");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.str()), std::filesystem::directory_iterator()), 4);
    // Where the permissions apply (as root, run as nobody): a file the user
    // may not write, and a folder in which no new file can be made.
    const std::string exe = RunnableByNobody(VarnexExe(), dir_.str());
    if (geteuid() != 0 || exe.empty()) GTEST_SKIP() << "the permissions need a user they apply to";
    std::filesystem::create_directory(dir_ / "ro");
    WriteFile(dir_ / "ro/writable", "a\nb\n");
    WriteFile(dir_ / "mine", "a\nb\n");
    std::filesystem::permissions(dir_ / "ro/writable", std::filesystem::perms(0666));
    std::filesystem::permissions(dir_ / "ro", std::filesystem::perms(0755));
    std::filesystem::permissions(dir_ / "mine", std::filesystem::perms(0644));
    ToolOptions nobody;
    nobody.asNobody = true;
    nobody.cwd = dir_.str();
    for (const auto& [name, why] : std::vector<std::pair<std::string, std::string>>{
             {"mine", "it may not be written"}, {"ro/writable", "no new file can be made in its folder"}}) {
        const ToolResult r = RunTool(exe, {"--in-place", name}, nobody);
        EXPECT_EQ(r.code, 3) << name;
        EXPECT_EQ(r.out, Lines({"I can't change \"" + name + "\" in place: " + why + "."}));
        EXPECT_EQ(ReadFile(dir_ / name), "a\nb\n");
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator((dir_ / "ro").c_str()), std::filesystem::directory_iterator()), 1);
}

// On Windows the file's attributes decide what is refused: read-only, hidden
// and system files are left as they were. A file replaced keeps its date
// with --keep-date.
TEST_F(VarnexInPlace, AttributesOnWindows) {
    if (!WindowsTool()) GTEST_SKIP() << "the Windows build only";
    ToolOptions options;
    options.cwd = dir_.str();
    const std::pair<std::string, std::string> cases[] = {
        {"r", "it may not be written"}, {"h", "it is hidden or a system file"}, {"s", "it is hidden or a system file"}};
    for (const auto& [attribute, why] : cases) {
        WriteFile(dir_ / "file", "a\nb\n");
        ASSERT_EQ(RunTool("attrib", {"+" + attribute, "file"}, options).code, 0);
        const std::string shown = RunTool("attrib", {"file"}, options).out;
        const std::string letters = shown.substr(0, shown.find(':') == std::string::npos ? 0 : shown.find(':') - 1);
        if (letters.find(static_cast<char>(std::toupper(attribute[0]))) == std::string::npos)
            GTEST_SKIP() << "this file system keeps no DOS attributes for Wine";
        const ToolResult r = Run({"--in-place", "file"});
        EXPECT_EQ(r.code, 3) << attribute;
        EXPECT_EQ(r.out, Lines({"I can't change \"file\" in place: " + why + "."})) << attribute;
        EXPECT_EQ(ReadFile(dir_ / "file"), "a\nb\n") << attribute;
        ASSERT_EQ(RunTool("attrib", {"-" + attribute, "file"}, options).code, 0);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.str()), std::filesystem::directory_iterator()), 1);
    const auto date = std::filesystem::file_time_type(std::chrono::hours(24 * 365 * 40));
    std::filesystem::last_write_time(dir_ / "file", date);
    EXPECT_EQ(Run({"--quiet", "--in-place", "--keep-date", "file"}).code, 0);
    EXPECT_EQ(ReadFile(dir_ / "file"), "a\r\nb\r\n");
    EXPECT_TRUE(std::filesystem::last_write_time(dir_ / "file") == date);

    // Held open by another program, even one that shares everything: the
    // share modes keep the run from opening it, and it is not changed.
    const std::string holder = ToolPath("HOLD_FILE_EXE", "");
    if (holder.empty()) GTEST_SKIP() << "no HOLD_FILE_EXE";
    WriteFile(dir_ / "file", "a\nb\n");
    ToolResult held;
    std::thread hold([&] { held = RunTool(holder, {"file"}, options); });
    for (int tries = 0; tries < 2000 && !Exists(dir_ / "file.held"); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool holding = Exists(dir_ / "file.held");
    const ToolResult r = Run({"--in-place", "file"});
    std::filesystem::remove(dir_ / "file.held");
    hold.join();
    ASSERT_TRUE(holding) << "the holder never held the file: " << held.code;
    EXPECT_EQ(held.code, 0);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, Lines({"I can't open input file: \"file\"."}));
    EXPECT_EQ(ReadFile(dir_ / "file"), "a\nb\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.str()), std::filesystem::directory_iterator()), 1);
}

// A run that fails (a full disk, a file size limit, too little memory)
// leaves the file as it was and no new file: code 4, the file named.
TEST_F(VarnexInPlace, FailureLeavesTheFileAsItWas) {
    POSIX_ONLY();
    const std::string input = TextOf(3 * kW);
    const std::string message = "I can't write output file: \"file\".";
    auto endsWith = [](const std::string& text, const std::string& end) {
        return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
    };
    WriteFile(dir_ / "file", input);
    ToolOptions limited;
    limited.fileSize = kW;
    ToolResult r = Run({"--in-place", "file"}, limited);
    EXPECT_EQ(r.code, 4);
    EXPECT_TRUE(endsWith(r.out, message + "\n")) << r.out;
    EXPECT_TRUE(ReadFile(dir_ / "file") == input);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.str()), std::filesystem::directory_iterator()), 1);
    SmallDisk disk(dir_ / "small");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (" << disk.error() << ")";
    const std::string fits = TextOf(40000);  // its conversion does not fit beside it in 64 KiB
    WriteFile(dir_ / "small/file", fits);
    r = Run({"--in-place", "small/file"});
    EXPECT_EQ(r.code, 4);
    EXPECT_TRUE(endsWith(r.out, "I can't write output file: \"small/file\".\n")) << r.out;
    EXPECT_TRUE(ReadFile(dir_ / "small/file") == fits);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator((dir_ / "small").c_str()), std::filesystem::directory_iterator()), 1);
}

TEST(VarnexLimits, InPlaceWithTooLittleMemory) {
    POSIX_ONLY();
    NATIVE_ONLY("the emulator's own address space counts in the limit");
    if (LargeSanitizerRunTime()) GTEST_SKIP() << "a sanitizer's run time needs terabytes of address space";
    TempDir dir;
    ToolOptions small;
    small.cwd = dir.str();
    small.addressSpace = 48ull << 20;  // enough to start, not for a window of 100,000-byte replacements
    WriteFile(dir / "file", std::string(kW, 'a'));
    const ToolResult r = RunVarnex({"--in-place", "file", "a", std::string(100000, 'b')}, small);
    EXPECT_EQ(r.code, 4);
    EXPECT_EQ(r.out, Lines({"Not enough memory."}));
    EXPECT_EQ(ReadFile(dir / "file"), std::string(kW, 'a'));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.str()), std::filesystem::directory_iterator()), 1);
}

// Killed at any moment, by SIGKILL or by any signal that ends it, the file
// holds its old bytes or its new ones, whole; a signal that can be caught
// leaves no new file; after SIGKILL one may be left, named for the file.
TEST_F(VarnexInPlace, KilledAtAnyMoment) {
    POSIX_ONLY();
    std::string input;
    for (int i = 0; input.size() < 6 * kW; ++i) input += "line " + std::to_string(i) + "\n";
    const std::string output = Crlf(input);
    // The moments lie within what a whole run takes here.
    WriteFile(dir_ / "file", input);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Run({"--quiet", "--in-place", "file"}).code, 0);
    const long whole = std::max<long>(
        1000, std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
    std::mt19937 random(17);
    int killedOld = 0, killedNew = 0;
    for (int round = 0; round < 40; ++round) {
        // On the disk before the run, so that the run's first sync of the
        // folder has nothing of it to write, and the moments fall in the run.
        WriteFile(dir_ / "file", input);
        const int written = open((dir_ / "file").c_str(), O_RDONLY);
        ASSERT_EQ(fsync(written), 0);
        close(written);
        ToolOptions options;
        options.killAfter = std::chrono::microseconds(1 + random() % whole);
        const bool kill9 = round % 2 == 0;
        ToolResult r;
        if (kill9) {
            r = Run({"--quiet", "--in-place", "file"}, options);
        } else {
            // SIGTERM at a random moment: through a shell that sends it,
            // and says how the run ended, by the signal or done before it.
            // A handler that raised its signal again for ever would never
            // end: the shell's time limit fails it in seconds.
            const std::string delay = std::to_string((1 + random() % whole) / 1e6);
            const char* runner = std::getenv("TOOL_RUNNER");
            options.killAfter = DefaultTimeLimit(ToolOptions());  // the run's under its runner
            r = RunTool("sh", {"-c", "$1 \"$2\" --quiet --in-place file & sleep $3; kill -TERM $! 2>/dev/null; wait $! 2>/dev/null; echo $?",
                               "sh", runner != nullptr ? runner : "", VarnexExe(), delay},
                        [&] { ToolOptions o = options; o.cwd = dir_.str(); o.useRunner = false; return o; }());
            ASSERT_FALSE(r.killed) << "round " << round << ": the run did not end after SIGTERM";
            EXPECT_TRUE(r.out == "0\n" || r.out == std::to_string(128 + SIGTERM) + "\n") << "round " << round << ": " << r.out;
        }
        const std::string now = ReadFile(dir_ / "file");
        ASSERT_TRUE(now == input || now == output) << "round " << round << ": " << now.size() << " bytes";
        (now == input ? killedOld : killedNew) += 1;
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.str()))
            if (entry.path().filename() != "file") left.push_back(entry.path().filename());
        if (!kill9) {
            EXPECT_TRUE(left.empty()) << "round " << round << ": " << left[0] << " left after SIGTERM";
        }
        for (const std::string& name : left) {
            EXPECT_EQ(name.rfind("file.varnex-", 0), 0u) << name;
            std::filesystem::remove(dir_ / name);
        }
    }
    EXPECT_GT(killedOld + killedNew, 0);
}

// "-" after an option is standard input, and as the output standard
// output, with --quiet alone; without an option it is a file's name.
TEST(VarnexPipes, StandardStreams) {
    TempDir dir;
    ToolOptions piped;
    piped.cwd = dir.str();
    piped.pipeStdin = true;
    piped.stdinData = "a\nb\r\nc";
    ToolResult r = RunVarnex({"--quiet", "--to-crlf", "-", "-"}, piped);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "a\r\nb\r\nc");
    r = RunVarnex({"--quiet", "-", "-", "\\n"}, piped);  // no --escapes: the two bytes
    EXPECT_EQ(r.out, "a\nb\r\nc");
    r = RunVarnex({"--quiet", "-", "out"}, piped);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFile(dir / "out"), "a\r\nb\r\r\nc");
    r = RunVarnex({"--to-crlf", "-", "-"}, piped);
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.out, Lines({"I can't open output file: \"-\"."}));
    r = RunVarnex({"--info", "-"}, piped);
    EXPECT_EQ(r.code, 10);
    EXPECT_EQ(r.out, Lines({"LF=1", "CRLF=1", "CR=0"}));
    r = RunVarnex({"--info", "--quiet", "-"}, piped);
    EXPECT_EQ(r.code, 10);
    EXPECT_EQ(r.out, "");
    // Without an option "-" is a file, as it always was.
    r = RunVarnex({"-", "out"}, piped);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, Lines({"I can't open input file: \"-\"."}));
    WriteFile(dir / "-", "x\n");
    EXPECT_EQ(RunVarnex({"-", "out"}, piped).code, 0);
    EXPECT_EQ(ReadFile(dir / "out"), "x\r\n");
}

// A wrong number of arguments after an option, or an empty OldString,
// prints the forms of the options; without one, the usage text it always
// printed.
TEST(VarnexArguments, OptionFormsForAWrongCount) {
    const std::string forms = OptionForms();
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--to-lf", "in"}, {"--in-place"}, {"--in-place", "f", "a", "b", "c"}, {"--info"}, {"--quiet", "in"},
             {"--in-place", "--to-crlf"}, {"--escapes", "--in-place", "f"}, {"--in-place", "f", ""},
             {"--quiet", "in", "out", ""}}) {
        const ToolResult r = RunVarnex(args);
        EXPECT_EQ(r.code, 1) << args[0] << " " << args.size();
        EXPECT_EQ(r.out, forms) << args[0];
    }
    EXPECT_EQ(RunVarnex({"in"}).out, Usage());
    EXPECT_EQ(RunVarnex({"--", "in"}).out, Usage()) << "-- is no option";
}

// UTF-16 text, as Windows PowerShell 5.1 writes it (its mark, CR LF), and
// with LF alone, a lone CR, an odd length, both byte orders: --info
// counts its units' line ends and says its encoding first, and the
// conversions convert its units, against the model.
TEST(VarnexUtf16, CountedAndConvertedInItsUnits) {
    TempDir dir;
    ToolOptions options;
    options.cwd = dir.str();
    const std::string powerShell = std::string("\xFF\xFE", 2) + std::string("a\0\r\0\n\0b\0\r\0\n\0", 12);
    WriteFile(dir / "ps.txt", powerShell);
    ToolResult r = RunVarnex({"--info", "ps.txt"}, options);
    EXPECT_EQ(r.code, 10);
    EXPECT_EQ(r.out, Lines({"Encoding=UTF-16LE", "LF=0", "CRLF=2", "CR=0"}));
    r = RunVarnex({"--to-crlf", "ps.txt", "out"}, options);
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(ReadFile(dir / "out") == powerShell) << "CR LF units gained a CR";
    EXPECT_EQ(RunVarnex({"--info", "--quiet", "ps.txt"}, options).out, "");
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"LF units", std::string("\xFF\xFE" "a\0\n\0b\0\n\0", 10)},
        {"big-endian", std::string("\xFE\xFF\0a\0\n\0\r\0\n\0\r", 12)},
        {"an odd byte", std::string("\xFF\xFE\n\0\r\0\n", 7)},
        {"bytes of CR and LF in other units", std::string("\xFF\xFE\x0D\x0A\x0A\x0D\n\0", 8)},
        {"units across a window", std::string("\xFF\xFE", 2) + TextOf(kW) + std::string("\r\0\n\0", 4)},
    };
    for (const auto& c : cases) {
        WriteFile(dir / "in", c.text);
        for (const bool toCrLf : {true, false}) {
            const ModelRun model = ModelUnitLineEnds(c.text, toCrLf);
            r = RunVarnex({toCrLf ? "--to-crlf" : "--to-lf", "in", "out"}, options);
            EXPECT_EQ(r.code, 0) << c.what;
            EXPECT_EQ(r.out, ModelReport(model.windows, Eol())) << c.what;
            EXPECT_TRUE(ReadFile(dir / "out") == model.output) << c.what << (toCrLf ? ", to CR LF" : ", to LF");
        }
    }
    // The default mode and --escapes stay byte for byte; a UTF-8 mark is bytes.
    WriteFile(dir / "in", std::string("\xFF\xFE" "a\0\n\0", 6));
    EXPECT_EQ(RunVarnex({"in", "out"}, options).code, 0);
    EXPECT_EQ(ReadFile(dir / "out"), std::string("\xFF\xFE" "a\0\r\n\0", 7));
    WriteFile(dir / "in", "\xEF\xBB\xBFx\r\n");
    EXPECT_EQ(RunVarnex({"--info", "in"}, options).out, Lines({"LF=0", "CRLF=1", "CR=0"}));
}

}  // namespace

namespace {

// The files of a folder, besides those a test names: what a run left.
size_t FilesIn(const TempDir& dir) {
    return static_cast<size_t>(
        std::distance(std::filesystem::directory_iterator(dir.str()), std::filesystem::directory_iterator()));
}

class VarnexFolders : public testing::Test {
protected:
    ToolResult Run(const std::vector<std::string>& args) {
        ToolOptions options;
        options.cwd = dir_.str();
        return RunVarnex(args, options);
    }
    TempDir dir_;
};

}  // namespace

// The conversions in place take many files: each is done as one run of
// its own would do it, the others still when one fails, and the run ends
// with the highest code. A file with a NUL byte (binary, not UTF-16) is
// left alone unless --force, also where the NUL comes after a window.
TEST_F(VarnexFolders, EachFileInTurn) {
    const std::string lateNul = TextOf(kW + 10) + std::string(1, '\0');
    WriteFile(dir_ / "a.txt", "a\nb\n");
    WriteFile(dir_ / "image.png", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\n", 17));
    WriteFile(dir_ / "late.dat", lateNul);
    WriteFile(dir_ / "c.txt", "c\r\n");
    WriteFile(dir_ / "utf16.txt", std::string("\xFF\xFEu\0\n\0", 6));
    const ToolResult r =
        Run({"--to-crlf", "--in-place", "a.txt", "image.png", "late.dat", "c.txt", "missing", "utf16.txt"});
    EXPECT_EQ(r.code, 3);
    // late.dat's first window is read and reported before its NUL is met.
    const uint64_t firstLines = static_cast<uint64_t>(std::count(lateNul.begin(), lateNul.begin() + kW, '\n'));
    const std::string binary = "\" in place: it holds a NUL byte (--force converts it).";
    EXPECT_EQ(r.out, Report(4, 6) + Lines({"I can't change \"image.png" + binary}) + Report(kW, kW + firstLines) +
                         Lines({"I can't change \"late.dat" + binary}) + Report(3, 3) +
                         Lines({"I can't open input file: \"missing\"."}) + Report(6, 8));
    EXPECT_EQ(ReadFile(dir_ / "a.txt"), "a\r\nb\r\n");
    EXPECT_EQ(ReadFile(dir_ / "image.png"), std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\n", 17));
    EXPECT_TRUE(ReadFile(dir_ / "late.dat") == lateNul);
    EXPECT_EQ(ReadFile(dir_ / "c.txt"), "c\r\n");
    EXPECT_EQ(ReadFile(dir_ / "utf16.txt"), std::string("\xFF\xFEu\0\r\0\n\0", 8));
    EXPECT_EQ(FilesIn(dir_), 5u) << "a new file left";

    // --force converts the binary files; --to-lf takes many files too.
    EXPECT_EQ(Run({"--quiet", "--force", "--to-crlf", "--in-place", "image.png", "a.txt"}).code, 0);
    EXPECT_EQ(ReadFile(dir_ / "image.png"), std::string("\x89PNG\r\n\x1A\r\n\0\0\0\rIHDR\r\n", 19));
    const ToolResult back = Run({"--quiet", "--to-lf", "--in-place", "a.txt", "c.txt", "image.png"});
    EXPECT_EQ(back.code, 3);
    EXPECT_EQ(back.out, Lines({"I can't change \"image.png" + binary}));
    EXPECT_EQ(ReadFile(dir_ / "a.txt"), "a\nb\n");
    EXPECT_EQ(ReadFile(dir_ / "c.txt"), "c\n");

    // A file named twice is converted, then found converted, as two runs
    // one after the other would: not refused as held by the run itself.
    const ToolResult twice = Run({"--to-crlf", "--in-place", "a.txt", "./a.txt"});
    EXPECT_EQ(twice.code, 0) << twice.out;
    EXPECT_EQ(twice.out, Report(4, 6) + Report(6, 6));
    EXPECT_EQ(ReadFile(dir_ / "a.txt"), "a\r\nb\r\n");
}

// --info of several files prints a line each, "LF CRLF CR TEXT NAME", and
// ends with 10 when one has CR LF; with a conversion it names the files
// that the conversion would change in place (a binary file it refuses is
// not one), and ends with 10 when it names any. A file that cannot be read
// gives its message and its code, before any 10.
TEST_F(VarnexFolders, InfoOfSeveralFiles) {
    WriteFile(dir_ / "lf.txt", "a\nb\n");
    WriteFile(dir_ / "mixed.txt", "a\r\nb\nc\r");
    WriteFile(dir_ / "crlf.txt", "a\r\n");
    WriteFile(dir_ / "none.txt", "");
    WriteFile(dir_ / "binary.dat", std::string("\0\n", 2));
    WriteFile(dir_ / "utf16.txt", std::string("\xFF\xFEu\0\r\0\n\0", 8));
    const std::vector<std::string> all = {"lf.txt", "mixed.txt", "crlf.txt", "none.txt", "binary.dat", "utf16.txt"};
    const struct {
        std::vector<std::string> options;
        std::vector<std::string> files;
        int code;
        std::string out;
    } cases[] = {
        {{}, all, 10,
         Lines({"2 0 0 text lf.txt", "1 1 1 text mixed.txt", "0 1 0 text crlf.txt", "0 0 0 text none.txt",
                "1 0 0 binary binary.dat", "0 1 0 UTF-16LE utf16.txt"})},
        {{}, {"lf.txt", "none.txt"}, 0, Lines({"2 0 0 text lf.txt", "0 0 0 text none.txt"})},
        {{"--to-crlf"}, all, 10, Lines({"lf.txt", "mixed.txt"})},
        {{"--to-lf"}, all, 10, Lines({"mixed.txt", "crlf.txt", "utf16.txt"})},
        {{"--to-crlf"}, {"crlf.txt"}, 0, ""},
        {{"--to-lf"}, {"crlf.txt"}, 10, Lines({"crlf.txt"})},
        {{"--quiet"}, all, 10, ""},
        {{"--to-crlf"}, {"crlf.txt", "missing", "lf.txt"}, 2, Lines({"I can't open input file: \"missing\".", "lf.txt"})},
        {{}, {"missing", "crlf.txt"}, 2, Lines({"I can't open input file: \"missing\".", "0 1 0 text crlf.txt"})},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--info"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), c.files.begin(), c.files.end());
        const ToolResult r = Run(args);
        const std::string what = (c.options.empty() ? "" : c.options[0]) + " " + c.files[0];
        EXPECT_EQ(r.code, c.code) << what;
        EXPECT_EQ(r.out, c.out) << what;
    }
    EXPECT_EQ(FilesIn(dir_), all.size()) << "--info wrote a file";
}

// Every command line of the forms that took one file gives what it gave:
// the same bytes, report and code.
TEST_F(VarnexFolders, TheFormsOfOneFileAsBefore) {
    const std::string text = "a;b\r\nc\n";
    const struct {
        std::vector<std::string> args;
        int code;
        std::string out;    // what it prints
        std::string bytes;  // what the file "out" holds, or "file" with --in-place
    } cases[] = {
        {{"in", "out"}, 0, Report(7, 9), "a;b\r\r\nc\r\n"},
        {{"in", "out", ";"}, 0, Report(7, 8), "a\r\nb\r\nc\n"},
        {{"in", "out", ";", ""}, 0, Report(7, 6), "ab\r\nc\n"},
        {{"--to-crlf", "in", "out"}, 0, Report(7, 8), "a;b\r\nc\r\n"},
        {{"--to-lf", "--quiet", "in", "out"}, 0, "", "a;b\nc\n"},
        {{"--escapes", "in", "out", "\\r\\n", "\\t"}, 0, Report(7, 6), "a;b\tc\n"},
        {{"--in-place", "file"}, 0, Report(7, 9), "a;b\r\r\nc\r\n"},
        {{"--in-place", "file", ";", "+"}, 0, Report(7, 7), "a+b\r\nc\n"},
        {{"--to-crlf", "--in-place", "file"}, 0, Report(7, 8), "a;b\r\nc\r\n"},
        {{"--quiet", "--to-lf", "--in-place", "file"}, 0, "", "a;b\nc\n"},
        {{"--info", "file"}, 10, Lines({"LF=1", "CRLF=1", "CR=0"}), text},
        {{"--info", "--quiet", "file"}, 10, "", text},
        {{"--in-place", "missing"}, 2, Lines({"I can't open input file: \"missing\"."}), text},
        {{"in", "out", "a", "b", "c"}, 1, Usage(), ""},
    };
    for (const auto& c : cases) {
        WriteFile(dir_ / "in", text);
        WriteFile(dir_ / "file", text);
        std::filesystem::remove(dir_ / "out");
        const ToolResult r = Run(c.args);
        const std::string what = c.args[0] + " " + c.args[1];
        EXPECT_EQ(r.code, c.code) << what;
        EXPECT_EQ(r.out, c.out) << what;
        const bool inPlace = std::find(c.args.begin(), c.args.end(), "--in-place") != c.args.end() ||
                             c.args[0] == "--info";
        EXPECT_EQ(ReadFile(dir_ / (inPlace ? "file" : "out")), c.bytes) << what;
    }
}

// Windows: the program expands * and ? in the file words of the forms
// that take many files, in name order, as cmd's for loop does (cmd itself
// expands nothing); a pattern that matches nothing is a name that cannot
// be opened; no other word is expanded.
TEST_F(VarnexFolders, WildcardsOnWindows) {
    if (!WindowsTool()) GTEST_SKIP() << "POSIX shells expand the patterns themselves";
    std::filesystem::create_directory(dir_ / "sub");
    WriteFile(dir_ / "b.txt", "bb\n");
    WriteFile(dir_ / "a.txt", "a\n");
    WriteFile(dir_ / "ab.txt", "abc\n");
    WriteFile(dir_ / "sub/c.txt", "cccc\n");
    WriteFile(dir_ / "other.dat", "x*y\n");
    ToolResult r = Run({"--info", "*.txt", "sub\\?.txt"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, Lines({"1 0 0 text a.txt", "1 0 0 text ab.txt", "1 0 0 text b.txt", "1 0 0 text sub\\c.txt"}));
    r = Run({"--to-crlf", "--in-place", "?.txt", "none*.txt"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, Report(2, 3) + Report(3, 4) + Lines({"I can't open input file: \"none*.txt\"."}));
    EXPECT_EQ(ReadFile(dir_ / "a.txt"), "a\r\n");
    EXPECT_EQ(ReadFile(dir_ / "b.txt"), "bb\r\n");
    EXPECT_EQ(ReadFile(dir_ / "ab.txt"), "abc\n");
    // OldString and NewString are strings, and the other forms' names are
    // names as they are.
    r = Run({"--in-place", "other.dat", "*", "?"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(ReadFile(dir_ / "other.dat"), "x?y\n");
    r = Run({"*.dat", "out.txt"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, Lines({"I can't open input file: \"*.dat\"."}));
}

// --backup SUFFIX keeps FILE's old bytes as FILE and SUFFIX, in place of
// an older backup, for every file that is replaced; a file that nothing
// changes is left as it is, with no backup made; a backup that cannot be
// made leaves the file as it was (code 4).
TEST_F(VarnexFolders, Backups) {
    const struct {
        std::vector<std::string> args;
        std::string before, older;  // the file's bytes, and an older backup's ("" for none)
        int code;
        std::string after, backup;  // the file's, and the backup's ("" for none)
    } cases[] = {
        {{"--to-crlf", "--in-place", "--backup", ".bak", "f"}, "a\nb\n", "", 0, "a\r\nb\r\n", "a\nb\n"},
        {{"--to-crlf", "--in-place", "--backup", ".bak", "f"}, "a\nb\n", "older", 0, "a\r\nb\r\n", "a\nb\n"},
        {{"--backup", ".bak", "--to-lf", "--in-place", "f"}, "a\r\n", "older", 0, "a\n", "a\r\n"},
        {{"--to-crlf", "--in-place", "--backup", ".bak", "f"}, "a\r\n", "older", 0, "a\r\n", "older"},
        {{"--in-place", "--backup", "~", "f", ";", "+"}, "a;b", "", 0, "a+b", "a;b"},
        {{"--in-place", "--backup", "~", "f", ";", ";"}, "a;b", "", 0, "a;b", ""},
    };
    for (const auto& c : cases) {
        const std::string suffix = c.args[std::find(c.args.begin(), c.args.end(), "--backup") - c.args.begin() + 1];
        for (const auto& entry : std::filesystem::directory_iterator(dir_.str())) std::filesystem::remove(entry.path());
        WriteFile(dir_ / "f", c.before);
        if (!c.older.empty()) WriteFile(dir_ / ("f" + suffix), c.older);
        std::vector<std::string> args = {"--quiet"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolResult r = Run(args);
        const std::string what = c.args[0] + " " + c.before;
        EXPECT_EQ(r.code, c.code) << what << ": " << r.out;
        EXPECT_EQ(ReadFile(dir_ / "f"), c.after) << what;
        EXPECT_EQ(Exists(dir_ / ("f" + suffix)), !c.backup.empty()) << what;
        if (!c.backup.empty()) {
            EXPECT_EQ(ReadFile(dir_ / ("f" + suffix)), c.backup) << what;
        }
        EXPECT_EQ(FilesIn(dir_), c.backup.empty() ? 1u : 2u) << what << ": a file left";
    }
    // A backup's name that is a folder: the file as it was, nothing left.
    for (const auto& entry : std::filesystem::directory_iterator(dir_.str())) std::filesystem::remove(entry.path());
    WriteFile(dir_ / "f", "a\n");
    std::filesystem::create_directory(dir_ / "f.old");
    const ToolResult r = Run({"--quiet", "--to-crlf", "--in-place", "--backup", ".old", "f"});
    EXPECT_EQ(r.code, 4);
    EXPECT_EQ(r.out, Lines({"I can't make a backup of \"f\"."}));
    EXPECT_EQ(ReadFile(dir_ / "f"), "a\n");
    EXPECT_EQ(FilesIn(dir_), 2u);
    EXPECT_EQ(Run({"--backup", ".bak", "f", "g"}).out, Lines({"The option --backup goes only with --in-place."}));
}

// Many files replaced in one run and the run killed at any moment: each
// file holds its old bytes or its new ones, whole, and where it holds the
// new ones its backup holds the old; after SIGTERM no new file is left,
// after SIGKILL only new files beside their files.
TEST_F(VarnexFolders, KilledWhileManyAreReplaced) {
    POSIX_ONLY();
    const int files = 70;  // more than are flushed together
    std::vector<std::string> names, olds;
    for (int i = 0; i < files; ++i) {
        names.push_back("f" + std::to_string(i));
        olds.push_back(TextOf(20000 + 997 * i));
    }
    std::vector<std::string> args = {"--quiet", "--to-crlf", "--in-place", "--backup", ".bak"};
    args.insert(args.end(), names.begin(), names.end());
    const auto writeAll = [&] {
        for (const auto& entry : std::filesystem::directory_iterator(dir_.str())) std::filesystem::remove(entry.path());
        for (int i = 0; i < files; ++i) {
            WriteFile(dir_ / names[i], olds[i]);
            WriteFile(dir_ / (names[i] + ".bak"), "older");
        }
    };
    writeAll();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Run(args).code, 0);
    const long whole = std::max<long>(
        1000, std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
    std::mt19937 random(29);
    for (int round = 0; round < 20; ++round) {
        writeAll();
        const bool kill9 = round % 2 == 0;
        ToolOptions options;
        options.cwd = dir_.str();
        if (kill9) {
            options.killAfter = std::chrono::microseconds(1 + random() % whole);
            RunVarnex(args, options);
        } else {
            std::string command = "\"$1\"";
            for (const std::string& word : args) command += " " + word;
            const std::string delay = std::to_string((1 + random() % whole) / 1e6);
            const char* runner = std::getenv("TOOL_RUNNER");
            options.useRunner = false;
            const ToolResult r = RunTool(
                "sh", {"-c", "$2 " + command + " & sleep $3; kill -TERM $! 2>/dev/null; wait $! 2>/dev/null; echo $?", "sh",
                       VarnexExe(), runner != nullptr ? runner : "", delay},
                options);
            ASSERT_FALSE(r.killed) << "round " << round << ": the run did not end after SIGTERM";
        }
        for (int i = 0; i < files; ++i) {
            const std::string now = ReadFile(dir_ / names[i]), backup = ReadFile(dir_ / (names[i] + ".bak"));
            ASSERT_TRUE((now == olds[i] && (backup == "older" || backup == olds[i])) ||
                        (now == Crlf(olds[i]) && backup == olds[i]))
                << "round " << round << ", " << names[i] << ": " << now.size() << " bytes, backup " << backup.size();
        }
        for (const auto& entry : std::filesystem::directory_iterator(dir_.str())) {
            const std::string name = entry.path().filename();
            if (name.find(".varnex-") == std::string::npos) continue;
            EXPECT_TRUE(kill9) << "round " << round << ": " << name << " left after SIGTERM";
        }
    }
}
