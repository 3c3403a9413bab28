// varnex run as a program, in a fresh folder per test.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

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

std::string Report(uint64_t in, uint64_t out) {
    return Lines({"count = 1", "iStringLength = " + std::to_string(in),
                  "oStringLength = " + std::to_string(out)});
}

#define POSIX_ONLY() \
    if (WindowsTool()) GTEST_SKIP() << "POSIX files and devices only"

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

TEST(VarnexArguments, EmptyOldStringLeavesAnExistingOutputAlone) {
    TempDir dir;
    WriteFile(dir / "in", "a\n");
    WriteFile(dir / "out", "keep");
    EXPECT_EQ(RunVarnex({dir / "in", dir / "out", ""}).code, 1);
    EXPECT_EQ(ReadFile(dir / "out"), "keep");
}

TEST(VarnexFiles, MissingInputCreatesNoOutput) {
    TempDir dir;
    const ToolResult r = RunVarnex({dir / "no such file", dir / "out"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, Lines({"I can't open input file: \"" + (dir / "no such file") + "\"."}));
    EXPECT_FALSE(Exists(dir / "out"));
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
    const size_t w = 1048576;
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
    WriteFile(dir / "in", std::string(3 * 1048576, 'x'));
    const ToolResult r = RunVarnex({dir / "in", "/dev/full"});
    EXPECT_EQ(r.code, 4);
    EXPECT_EQ(r.out, Lines({"count = 1", "iStringLength = 1048576", "oStringLength = 1048576",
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

TEST(VarnexFiles, BufferThatCannotBeAllocatedIsAFailure) {
    POSIX_ONLY();
    TempDir dir;
    WriteFile(dir / "in", std::string(1048576, 'a'));
    ToolOptions options;
    options.addressSpace = 512ull << 20;  // the output would take 100 GB
    const ToolResult r = RunVarnex({dir / "in", dir / "out", "a", std::string(100000, 'b')}, options);
    EXPECT_EQ(r.code, 4);
    EXPECT_EQ(r.out, Lines({"Not enough memory."}));
}

// A pipe cannot be measured; it still gives the windows a file would.
TEST(VarnexFiles, PipeAsInputGivesTheWindowsOfAFile) {
    POSIX_ONLY();
    std::string input;
    for (int i = 0; input.size() < 2 * 1048576 + 1000; ++i) input += "line " + std::to_string(i) + "\n";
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
    POSIX_ONLY();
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
    std::thread reader([&] {
        const int fd = open((dir / "out").c_str(), O_RDONLY);
        static char chunk[1 << 20];
        for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) > 0;) {
            received += static_cast<uint64_t>(got);
            tail = (tail + std::string(chunk, static_cast<size_t>(got)));
            if (tail.size() > 16) tail.erase(0, tail.size() - 16);
        }
        close(fd);
    });
    const ToolResult r = RunVarnex({dir / "in", dir / "out"});
    reader.join();
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(received, size + 2);
    EXPECT_EQ(tail, std::string(11, '\0') + "\r\n\r\n" + std::string(1, '\0'));
    const std::string last = "count = 4097\niStringLength = 5\noStringLength = 7\n";
    ASSERT_GE(r.out.size(), last.size());
    EXPECT_EQ(r.out.substr(r.out.size() - last.size()), last);
}

}  // namespace
