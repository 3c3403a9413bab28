// varnex --in-place, the Windows build under Wine, driven from Linux: the
// file keeps its name and is never missing, links, devices and FIFOs, what
// the new file takes of the file, and each failure of the replacing,
// through a copy of varnex whose platform calls fail on cue
// (windows/call_faults.cpp). Every case holds the program to one rule:
// code 0, the file holds its new bytes; any other code, all of its old
// bytes, under its own name; and nothing is left beside it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace {

const std::string kText = "a\nb\n";
const std::string kConverted = "a\r\nb\r\n";

std::string Refusal(const std::string& name, const std::string& why) {
    return Lines({"I can't change \"" + name + "\" in place: " + why + "."});
}

// A Linux path as Wine's drive Z: shows it.
std::string OnDriveZ(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return "Z:" + path;
}

// What a Windows program is told of a file (windows/file_facts.cpp).
struct Facts {
    std::string shortName;
    std::string dacl;
};

class VarnexInPlaceOnWindows : public testing::Test {
protected:
    void SetUp() override {
        if (!WindowsTool() || ToolPath("VARNEX_EXE", "").empty()) GTEST_SKIP() << "the Windows build under Wine only";
    }
    // A run in the test's folder, which may not take more than seconds.
    ToolResult Run(const std::vector<std::string>& args, const std::string& exe = ToolPath("VARNEX_EXE", ""),
                   ToolOptions options = {}) {
        options.cwd = dir_.str();
        options.killAfter = std::chrono::seconds(30);
        return RunTool(exe, args, options);
    }
    Facts FactsOf(const std::string& name) {
        const ToolResult r = Run({OnDriveZ(dir_ / name)}, ToolPath("FILE_FACTS_EXE", ""));
        EXPECT_EQ(r.code, 0) << name << ": " << r.out;
        Facts facts;
        std::string line;
        for (size_t at = 0, end; at < r.out.size(); at = end + 1) {
            end = std::min(r.out.find('\n', at), r.out.size());
            line = r.out.substr(at, end - at);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.rfind("short ", 0) == 0) facts.shortName = line.substr(6);
            if (line.rfind("dacl ", 0) == 0) facts.dacl = line.substr(5);
        }
        return facts;
    }
    // The names in a folder of the test's, in order.
    std::vector<std::string> Names(const std::string& folder = "") const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? dir_.str() : dir_ / folder))
            names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    void Empty() {
        for (const auto& entry : std::filesystem::directory_iterator(dir_.str())) std::filesystem::remove_all(entry);
    }
    TempDir dir_;
};

// The file keeps its name as its folder has it, whatever name the run is
// given for it: another case, its 8.3 name, a \\?\ name that ends in a dot
// or a space (which no other call may drop), a name of 241 to 255
// characters, whose new file's name is cut to fit the folder.
TEST_F(VarnexInPlaceOnWindows, TheFileKeepsItsName) {
    WriteFile(dir_ / "a_long_name.text", kText);
    const std::string shortName = FactsOf("a_long_name.text").shortName;
    ASSERT_FALSE(shortName.empty()) << "Wine gives the long name no 8.3 name";
    const struct {
        std::string file, given;
    } cases[] = {
        {"notes.txt", "NOTES.TXT"},
        {"Mixed.Case", "mIXED.cASE"},
        {"a_long_name.text", shortName},
        {"dot.", "\\\\?\\" + OnDriveZ(dir_ / "dot.")},
        {"space ", "\\\\?\\" + OnDriveZ(dir_ / "space ")},
        {std::string(241, 'n'), std::string(241, 'N')},
        {std::string(245, 'n'), std::string(245, 'n')},
        {std::string(250, 'n'), std::string(250, 'n')},
        {std::string(255, 'n'), std::string(255, 'n')},
    };
    for (const auto& c : cases) {
        Empty();
        WriteFile(dir_ / c.file, kText);
        const ToolResult r = Run({"--quiet", "--in-place", c.given});
        const std::string what = c.given.substr(0, 40) + " (" + std::to_string(c.given.size()) + ")";
        EXPECT_EQ(r.code, 0) << what << ": " << r.out;
        EXPECT_EQ(r.out, "") << what;
        EXPECT_EQ(Names(), std::vector<std::string>{c.file}) << what;
        EXPECT_EQ(ReadFile(dir_ / c.file), kConverted) << what;
    }
}

// A Unix symbolic link, which Wine shows as a plain file: the link itself
// is replaced, and the file it leads to in another folder is left as it was.
TEST_F(VarnexInPlaceOnWindows, UnixLinkIsReplacedItselfNotItsTarget) {
    std::filesystem::create_directory(dir_ / "A");
    std::filesystem::create_directory(dir_ / "B");
    WriteFile(dir_ / "B/config.txt", kText);
    std::filesystem::create_symlink("../B/config.txt", dir_ / "A/config.txt");
    const ToolResult r = Run({"--quiet", "--in-place", "A\\config.txt"});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(ReadFile(dir_ / "B/config.txt"), kText);
    EXPECT_FALSE(std::filesystem::is_symlink(dir_ / "A/config.txt"));
    EXPECT_EQ(ReadFile(dir_ / "A/config.txt"), kConverted);
    EXPECT_EQ(Names("A"), std::vector<std::string>{"config.txt"});
    EXPECT_EQ(Names("B"), std::vector<std::string>{"config.txt"});
}

// Devices and FIFOs are no files to replace (code 3, and the FIFO is not
// opened to be read, which would wait for a writer); a file with two
// names, or three, is refused as replacing it would split its names.
TEST_F(VarnexInPlaceOnWindows, WhatIsNotAFileOfOneName) {
    ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0644), 0);
    WriteFile(dir_ / "two", kText);
    std::filesystem::create_hard_link(dir_ / "two", dir_ / "two more");
    WriteFile(dir_ / "three", kText);
    std::filesystem::create_hard_link(dir_ / "three", dir_ / "three more");
    std::filesystem::create_hard_link(dir_ / "three", dir_ / "three most");
    const std::vector<std::string> before = Names();
    const struct {
        std::string name;
        int code;
        std::string out;
    } cases[] = {
        {"fifo", 3, Refusal("fifo", "it is not a regular file")},
        {"NUL", 3, Refusal("NUL", "it is not a regular file")},
        {"nul", 3, Refusal("nul", "it is not a regular file")},
        {"CON", 3, Refusal("CON", "it is not a regular file")},
        {"/dev/null", 3, Refusal("/dev/null", "it is not a regular file")},
        {"two", 3, Refusal("two", "it has more than one name")},
        {"three more", 3, Refusal("three more", "it has more than one name")},
        {".", 2, Lines({"I can't open input file: \".\"."})},
        {"missing", 2, Lines({"I can't open input file: \"missing\"."})},
    };
    for (const auto& c : cases) {
        const ToolResult r = Run({"--quiet", "--in-place", c.name});
        EXPECT_FALSE(r.killed) << c.name << ": still running after 30 seconds";
        EXPECT_EQ(r.code, c.code) << c.name;
        EXPECT_EQ(r.out, c.out) << c.name;
    }
    EXPECT_EQ(Names(), before);
    for (const char* name : {"two", "two more", "three", "three more", "three most"})
        EXPECT_EQ(ReadFile(dir_ / name), kText) << name;
}

// A reader that looks the file up all the time never finds it missing,
// over runs that each replace it.
TEST_F(VarnexInPlaceOnWindows, AReaderNeverFindsTheFileMissing) {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + "\n";
    WriteFile(dir_ / "file", text);
    const std::string path = dir_ / "file";
    std::atomic<bool> stop{false};
    std::atomic<long> looks{0}, missing{0};
    std::thread reader([&] {
        struct stat info;
        while (!stop) {
            if (lstat(path.c_str(), &info) != 0) ++missing;
            ++looks;
        }
    });
    for (int run = 0; run < 20; ++run) {
        const ToolResult r = Run({"--quiet", "--in-place", run % 2 == 0 ? "--to-crlf" : "--to-lf", "file"});
        EXPECT_EQ(r.code, 0) << "run " << run << ": " << r.out;
    }
    stop = true;
    reader.join();
    EXPECT_EQ(missing, 0) << "missing in " << missing << " of " << looks << " looks";
    EXPECT_GT(looks, 0);
    EXPECT_EQ(ReadFile(path), text);
    EXPECT_EQ(Names(), std::vector<std::string>{"file"});
}

// The new file takes the file's DACL, as Windows programs read it (Wine
// makes it of the Unix permissions: a file that only its owner may read
// grants everyone nothing), and without --keep-date the run's date.
TEST_F(VarnexInPlaceOnWindows, TheFileKeepsItsSecurity) {
    for (const auto mode : {std::filesystem::perms(0600), std::filesystem::perms(0644)}) {
        WriteFile(dir_ / "file", kText);
        std::filesystem::permissions(dir_ / "file", mode);
        const auto old = std::filesystem::file_time_type(std::chrono::hours(24 * 365 * 40));
        std::filesystem::last_write_time(dir_ / "file", old);
        const std::string dacl = FactsOf("file").dacl;
        const ToolResult r = Run({"--quiet", "--in-place", "file"});
        EXPECT_EQ(r.code, 0) << r.out;
        EXPECT_EQ(ReadFile(dir_ / "file"), kConverted);
        EXPECT_EQ(FactsOf("file").dacl, dacl) << "mode " << std::oct << static_cast<int>(mode);
        EXPECT_FALSE(std::filesystem::last_write_time(dir_ / "file") == old) << "the date kept without the option";
    }
    EXPECT_EQ(Names(), std::vector<std::string>{"file"});
}

// Each call of the replacing failing, through varnex whose call fails on
// cue: the file keeps all of its old bytes (code 3 where nothing was
// written yet, 4 after), or, where the rename was done though the call
// reported a failure, holds the new bytes with code 0.
TEST_F(VarnexInPlaceOnWindows, EveryFailureOfTheReplacingKeepsOneWholeCopy) {
    const std::string faulty = ToolPath("VARNEX_FAULTS_EXE", "");
    if (faulty.empty()) GTEST_SKIP() << "no VARNEX_FAULTS_EXE";
    const std::string cantWrite = Lines({"I can't write output file: \"file\"."});
    const std::string noNewFile = Refusal("file", "no new file can be made in its folder");
    const struct {
        std::string fault;
        int code;
        std::string out;
    } cases[] = {
        {"MoveFileExW:5", 4, cantWrite},     // another program opened the file meanwhile
        {"MoveFileExW:32", 4, cantWrite},    // a sharing violation
        {"MoveFileExW:112", 4, cantWrite},   // a full disk
        {"MoveFileExW:1117", 4, cantWrite},  // an I/O error
        {"MoveFileExW:1117:done", 0, ""},    // renamed, then a failure reported
        {"FlushFileBuffers:1117", 4, cantWrite},
        {"SetFileInformationByHandle:5", 4, cantWrite},
        {"GetKernelObjectSecurity:5", 3, noNewFile},
        {"SetKernelObjectSecurity:5", 3, noNewFile},
    };
    for (const auto& c : cases) {
        WriteFile(dir_ / "file", kText);
        std::filesystem::permissions(dir_ / "file", std::filesystem::perms(0600));  // a DACL of its own to keep
        ToolOptions options;
        options.env["VARNEX_FAULT"] = c.fault;
        const ToolResult r = Run({"--quiet", "--in-place", "file"}, faulty, options);
        EXPECT_EQ(r.code, c.code) << c.fault;
        EXPECT_EQ(r.out, c.out) << c.fault;
        EXPECT_EQ(ReadFile(dir_ / "file"), c.code == 0 ? kConverted : kText) << c.fault;
        EXPECT_EQ(Names(), std::vector<std::string>{"file"}) << c.fault;
    }
}

}  // namespace
