// link run as a program, each test with a HOME of its own, its shortcuts
// read back by the reader of the tests and by lnkinfo, an independent one.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <map>
#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>
#include <tuple>

#include <sys/stat.h>

#include "keys.h"
#include "options.h"
#include "support/code_page_1252.h"
#include "support/lnk_builder.h"
#include "support/lnk_reader.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"
#include "support/utf16_text.h"

namespace {

std::string LinkExe() { return ToolPath("LINK_EXE", LINK_NATIVE_EXE); }

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    EXPECT_TRUE(value != nullptr) << name << " is not set";
    return value != nullptr ? value : "";
}

#define POSIX_ONLY() \
    if (WindowsTool()) GTEST_SKIP() << "POSIX desktops only"
#define WINDOWS_ONLY() \
    if (!WindowsTool()) GTEST_SKIP() << "the Windows build only"
// The program cannot run without an emulator of its architecture, nor
// under a tool of the host such as strace.
#define NATIVE_ONLY(why) \
    if (EmulatedTool()) GTEST_SKIP() << "under an emulator: " << why

void RemoveShortcuts(const std::string& folder) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        if (const std::string name = entry.path().filename(); name.size() >= 4 && name.rfind(".lnk") == name.size() - 4)
            std::filesystem::remove(entry.path(), ignored);
}

// Each test runs link with a HOME of its own; the Windows build under Wine
// shares the desktops of the test run's prefix (see wine/session.sh), which
// each test empties first.
class LinkRun : public testing::Test {
protected:
    void SetUp() override {
        if (WindowsTool()) {
            RemoveShortcuts(Env("WINE_USER_DESKTOP"));
            RemoveShortcuts(Env("WINE_SHARED_DESKTOP"));
        } else {
            std::filesystem::create_directories(dir_ / "home/Desktop");
        }
    }
    std::string Desktop() const {
        return WindowsTool() ? Env("WINE_USER_DESKTOP") : dir_ / "home/Desktop";
    }
    std::string Shortcut(const std::string& name) const { return Desktop() + "/" + name + ".lnk"; }
    // The shortcut's path as the program names it.
    std::string Named(const std::string& name) const {
        return WindowsTool() ? Env("WINE_USER_DESKTOP_WIN") + "\\" + name + ".lnk" : Shortcut(name);
    }

    // The POSIX build, beside the Windows build under test, makes the link
    // of params.txt in home/Desktop.
    ToolResult PosixLink() {
        std::filesystem::create_directories(dir_ / "home/Desktop");
        ToolOptions posix;
        posix.useRunner = false;
        posix.env = {{"HOME", dir_ / "home"}, {"XDG_CONFIG_HOME", "\x01"}};
        return RunTool(LINK_NATIVE_EXE, {dir_ / "params.txt", "U"}, posix);
    }

    ToolResult Link(const std::string& params, std::vector<std::string> args = {"U"},
                    std::map<std::string, std::string> env = {}) {
        WriteFile(dir_ / "params.txt", params);
        args.insert(args.begin(), dir_ / "params.txt");
        ToolOptions options;
        if (!WindowsTool()) options.env = {{"HOME", dir_ / "home"}, {"XDG_CONFIG_HOME", "\x01"}};
        for (const auto& [name, value] : env) options.env[name] = value;
        return RunTool(LinkExe(), args, options);
    }

    TempDir dir_;
};

std::map<std::string, std::string> LnkInfo(const std::string& path) {
    ToolOptions options;
    options.useRunner = false;
    const ToolResult r = RunTool("lnkinfo", {path}, options);
    std::map<std::string, std::string> fields;
    EXPECT_EQ(r.code, 0) << r.out;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        // "\tLocal path\t\t\t: C:\x.exe", the link's own fields only
        if (line.rfind("\t", 0) != 0 || line.rfind("\t\t", 0) == 0) continue;
        const size_t colon = line.find(": ");
        if (colon == std::string::npos) continue;
        std::string key = line.substr(1, colon - 1);
        while (!key.empty() && key.back() == '\t') key.pop_back();
        fields.emplace(key, line.substr(colon + 2));
    }
    return fields;
}

bool RequireLnkInfo() {
    if (HaveCommand("lnkinfo")) return true;
    if (InCi()) ADD_FAILURE() << "lnkinfo (Debian package liblnk-utils) is missing";
    return false;
}

struct ShortcutCase {
    const char* name;
    std::string params;
    std::string file;  // the shortcut's file name, without .lnk
    std::map<std::string, std::string> lnkinfo;  // what lnkinfo reports
};

// A case that fails names itself, not its bytes.
void PrintTo(const ShortcutCase& c, std::ostream* out) { *out << c.name; }

class LinkShortcuts : public LinkRun, public testing::WithParamInterface<ShortcutCase> {};

TEST_P(LinkShortcuts, ReadBackExactlyAsSet) {
    POSIX_ONLY();
    const ShortcutCase& c = GetParam();
    const ToolResult r = Link(c.params, {"U"});
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out, "");
    const std::string path = Shortcut(c.file);
    ASSERT_TRUE(Exists(path)) << path;
    const LnkFile link = ReadLnk(ReadFile(path));
    EXPECT_EQ(link.error, "");

    if (!RequireLnkInfo()) GTEST_SKIP() << "lnkinfo not installed (Debian package liblnk-utils)";
    const auto fields = LnkInfo(path);
    for (const char* key : {"Local path", "Network path", "Relative path", "Description",
                            "Working directory", "Icon location"}) {
        const auto want = c.lnkinfo.find(key);
        const auto got = fields.find(key);
        EXPECT_EQ(got != fields.end() ? got->second : "(none)",
                  want != c.lnkinfo.end() ? want->second : "(none)")
            << key;
    }
}

const ShortcutCase kShortcutCases[] = {
        ShortcutCase{"DrivePathWithSpaces",
                     "My Editor\nC:\\Program Files\\Editor\\edit.exe\nC:\\Program Files\\Editor\\edit.ico\n"
                     "C:\\Users\\me\\My Documents\n",
                     "My Editor",
                     {{"Local path", "C:\\Program Files\\Editor\\edit.exe"},
                      {"Description", "My Editor"},
                      {"Working directory", "C:\\Users\\me\\My Documents"},
                      {"Icon location", "C:\\Program Files\\Editor\\edit.ico"}}},
        ShortcutCase{"UncPath", "Tools\r\n\\\\srv\\pub\\tools\\app.exe\r\n\r\n\\\\srv\\pub\r\n", "Tools",
                     {{"Network path", "\\\\srv\\pub\\tools\\app.exe"},
                      {"Relative path", "\\\\srv\\pub\\tools\\app.exe"},
                      {"Description", "Tools"},
                      {"Working directory", "\\\\srv\\pub"}}},
        ShortcutCase{"PathPassedAsItIs", "Raw\n\\\\?\\C:\\Tools\\app.exe\n", "Raw",
                     {{"Local path", "\\\\?\\C:\\Tools\\app.exe"}, {"Description", "Raw"}}},
        ShortcutCase{"UncPathPassedAsItIs", "RawUnc\n\\\\?\\UNC\\srv\\pub\\app.exe\n", "RawUnc",
                     {{"Local path", "\\\\?\\UNC\\srv\\pub\\app.exe"}, {"Description", "RawUnc"}}},
        ShortcutCase{"DevicePath", "Pipe\n\\\\.\\pipe\\name\n", "Pipe",
                     {{"Local path", "\\\\.\\pipe\\name"}, {"Description", "Pipe"}}},
        ShortcutCase{"RelativePath", "Rel\nbin\\tool.exe\n", "Rel",
                     {{"Relative path", "bin\\tool.exe"}, {"Description", "Rel"}}},
        ShortcutCase{"NonAsciiLetters",
                     "Café Ünïcode\nC:\\Données\\café.exe\nC:\\Données\\café.ico\nC:\\Données\n",
                     "Café Ünïcode",
                     {{"Local path", "C:\\Données\\café.exe"},
                      {"Description", "Café Ünïcode"},
                      {"Working directory", "C:\\Données"},
                      {"Icon location", "C:\\Données\\café.ico"}}},
        ShortcutCase{"TrimmedFieldsButSpacesOnlyStays", "  Editor  \n  C:\\e.exe \n\n \n", "Editor",
                     {{"Local path", "C:\\e.exe"}, {"Description", "Editor"},
                      {"Working directory", " "}}},
        ShortcutCase{"AllFieldsEmpty", "", "", {}},
        ShortcutCase{"SpacesOnlyName", "   \nC:\\x.exe\n", "   ",
                     {{"Local path", "C:\\x.exe"}, {"Description", "   "}}},
};

std::string CaseName(const testing::TestParamInfo<ShortcutCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkShortcuts, testing::ValuesIn(kShortcutCases), CaseName);

TEST_F(LinkRun, ReplacesAnExistingShortcut) {
    WriteFile(Shortcut("App"), std::string(3000, 'x'));
    ASSERT_EQ(Link("App\nC:\\new.exe\n").code, 0);
    EXPECT_EQ(LnkTarget(ReadLnk(ReadFile(Shortcut("App")))), "C:\\new.exe");
}

// POSIX has no shared desktop: every choice ends on the user's.
TEST_F(LinkRun, EveryChoiceEndsOnTheUsersDesktop) {
    POSIX_ONLY();
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{}, {"U"}, {"user"}, {"all"}, {""}, {"x", "y"}}) {
        std::filesystem::remove(Shortcut("App"));
        EXPECT_EQ(Link("App\nC:\\a.exe\n", args).code, 0);
        EXPECT_TRUE(Exists(Shortcut("App"))) << args.size() << " arguments";
    }
}

TEST_F(LinkRun, NoArgument) {
    const ToolResult r = RunTool(LinkExe(), {});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, Lines({"Bad number of parameters."}));
}

// --help (-h, and on Windows /?) and --version, each as the one argument,
// on standard output with code 0, under the program's own name; anywhere
// else the words are file names.
// bash's completion offers the options of the table, nothing for the
// strings of --replace, and folders for --folder.
TEST(LinkArguments, CompletionOffersEveryOption) {
    if (WindowsTool()) GTEST_SKIP() << "bash's completion is the POSIX packages'";
    NATIVE_ONLY("the completion runs the program as a shell would");
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "links").c_str(), 0755), 0);
    WriteFile(dir / "linked.txt", "");
    const auto offered = [&dir](const std::string& words, int current) {
        return Completions(COMPLETION_SCRIPT, LinkExe() + " " + words, current, dir.str());
    };
    const std::string all = offered("--", 1);
    for (size_t i = 0; i < kOptionCount; ++i)
        EXPECT_NE(all.find(std::string(kOptions[i].word) + "\n"), std::string::npos) << kOptions[i].word << " in " << all;
    EXPECT_EQ(offered("--replace li", 2), "\n") << "OldString is offered nothing";
    EXPECT_EQ(offered("--replace old li", 3), "\n") << "nor is NewString";
    EXPECT_EQ(offered("--folder li", 2), "links\n");
}

TEST_F(LinkRun, HelpAndVersion) {
    const std::string name = WindowsTool() ? "link" : LINK_PROGRAM_NAME;
    std::vector<std::string> help = {"--help", "-h"};
    if (WindowsTool()) help.push_back("/?");
    for (const std::string& option : help) {
        const ToolResult r = RunTool(LinkExe(), {option});
        EXPECT_EQ(r.code, 0) << option;
        EXPECT_EQ(r.out.rfind("Usage: " + name + " ParameterFile [U]" + Eol(), 0), 0u) << option << ": " << r.out;
        const std::string last =
            "The manual: " + (WindowsTool() ? std::string("link.html, beside link.exe") : "man " + name) + Eol();
        EXPECT_TRUE(r.out.size() > last.size() && r.out.substr(r.out.size() - last.size()) == last) << r.out;
        // Each build says what its desktops are.
        const std::string desktops = WindowsTool() ? "onto the desktop that all users" + Eol() + "share"
                                                   : "onto the user's desktop, the XDG";
        EXPECT_NE(r.out.find(desktops), std::string::npos) << r.out;
        // Every option of the table, a line each: two spaces, the option
        // and the words it takes, two spaces or more, what it does.
        for (size_t i = 0; i < kOptionCount; ++i) {
            std::string words = kOptions[i].word;
            if (kOptions[i].valueNames != nullptr) words += std::string(" ") + kOptions[i].valueNames;
            const size_t at = r.out.find(Eol() + "  " + words + "  ");
            EXPECT_NE(at, std::string::npos) << words << " in " << r.out;
        }
        // Every key of the table, each a word of its own.
        for (int key = 0; key < kKeyCount; ++key) {
            const std::string word = KeyName(static_cast<Key>(key));
            const size_t at = r.out.find(" " + word);
            EXPECT_TRUE(at != std::string::npos && (r.out.compare(at + 1 + word.size(), 1, " ") == 0 ||
                                                    r.out.compare(at + 1 + word.size(), Eol().size(), Eol()) == 0))
                << word << " in " << r.out;
        }
    }
    const ToolResult version = RunTool(LinkExe(), {"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, Lines({name + " " + PROJECT_VERSION_TEXT}));
    // Text that cannot be written is a failure, as it is for coreutils.
    if (!WindowsTool()) {
        for (const char* option : {"--help", "--version"}) {
            ToolOptions full;
            full.stdoutFile = "/dev/full";
            EXPECT_EQ(RunTool(LinkExe(), {option}, full).code, 4) << option << " > /dev/full";
            if (!EmulatedTool()) {
                ToolOptions closed;
                closed.closed = {1};
                closed.useRunner = false;
                EXPECT_EQ(RunTool(LinkExe(), {option}, closed).code, 4) << option << " >&-";
            }
        }
    }
    ToolOptions options;
    options.cwd = dir_.str();
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help", "U"}, {"./--version"}, {"-h", "x"}}) {
        const ToolResult r = RunTool(LinkExe(), args, options);
        EXPECT_EQ(r.code, 2) << args[0];
        EXPECT_EQ(r.out, Lines({"I can't open input file: \"" + args[0] + "\"."}));
    }
    if (!WindowsTool()) {
        EXPECT_EQ(RunTool(LinkExe(), {"/?"}).code, 2);
    }
}

TEST_F(LinkRun, ParameterFileThatCannotBeRead) {
    for (const std::string& name : {dir_ / "missing.txt", dir_ / "home"}) {
        const ToolResult r = RunTool(LinkExe(), {name});
        EXPECT_EQ(r.code, 2) << name;
        EXPECT_EQ(r.out, Lines({"I can't open input file: \"" + name + "\"."}));
    }
}

TEST_F(LinkRun, LongLineIsRefusedAndNothingWritten) {
    const ToolResult r = Link(std::string(300, 'n') + "\nC:\\x.exe\n");
    EXPECT_EQ(r.code, 5);
    EXPECT_EQ(r.out, Lines({"Line 1 of \"" + (dir_ / "params.txt") + "\" is too long."}));
    EXPECT_TRUE(std::filesystem::is_empty(Desktop()));
}

// A separator would put the link outside the desktop; Windows would send
// the bytes of a device name to the device, and a colon names a stream of
// another file. The same names are refused on both platforms.
TEST_F(LinkRun, NameThatCannotNameTheLinkIsRefused) {
    for (const char* name : {"../escape", "sub\\x", "/tmp/x", "NUL", "nul", "AUX", "COM1", "NUL.txt",
                             "CON", "PRN", "LPT1", "conin$", "a:b", "a<b>", "a|b", "what?", "star*",
                             "quo\"te", "tab\tname"}) {
        const ToolResult r = Link(std::string(name) + "\nC:\\x.exe\n");
        EXPECT_EQ(r.code, 5) << name;
        EXPECT_EQ(r.out, Lines({"Bad shortcut name in \"" + (dir_ / "params.txt") + "\"."}));
    }
    // COM and LPT with a superscript 1, 2 or 3, in the ANSI code page:
    // code page 1252 under Wine, UTF-8 on POSIX.
    const std::string superscripts[] = {"\xB9", "\xB2", "\xB3"};
    for (const std::string& digit : superscripts) {
        const std::string inAnsi = WindowsTool() ? digit : "\xC2" + digit;
        for (const std::string port : {"COM", "lpt"}) {
            const ToolResult r = Link(port + inAnsi + ".txt\nC:\\x.exe\n");
            EXPECT_EQ(r.code, 5) << port << " and byte " << static_cast<int>(static_cast<unsigned char>(digit[0]));
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(Desktop()));
    EXPECT_FALSE(Exists(dir_ / "home/escape.lnk"));
}

// Started with its standard descriptors closed, link writes the link and
// nothing else: no file it opens takes their place.
TEST_F(LinkRun, ClosedStandardDescriptors) {
    POSIX_ONLY();
    NATIVE_ONLY("the program cannot start without its emulator, which opens files of its own");
    WriteFile(dir_ / "params.txt", "App\nC:\\app.exe\n");
    WriteFile(dir_ / "bad.txt", "a:b\nC:\\app.exe\n");
    ToolOptions options;
    options.env = {{"HOME", dir_ / "home"}, {"XDG_CONFIG_HOME", "\x01"}};
    options.closed = {0, 1, 2};
    options.useRunner = false;  // a runner (valgrind) would open its own files in their place
    EXPECT_EQ(RunTool(LinkExe(), {dir_ / "params.txt", "U"}, options).code, 0);
    EXPECT_EQ(LnkTarget(ReadLnk(ReadFile(Shortcut("App")))), "C:\\app.exe");
    EXPECT_EQ(RunTool(LinkExe(), {dir_ / "bad.txt", "U"}, options).code, 5);
    EXPECT_EQ(ReadFile(dir_ / "bad.txt"), "a:b\nC:\\app.exe\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Desktop()),
                            std::filesystem::directory_iterator()), 1);
}

// Code 0 means the link survives a crash: the file is synced before it is
// renamed into place, and the desktop folder after. Seen in the calls the
// program makes (strace).
TEST_F(LinkRun, SavedLinkAndItsFolderAreSynced) {
    POSIX_ONLY();
    NATIVE_ONLY("strace would trace the emulator");
    if (!HaveCommand("strace")) {
        if (InCi()) ADD_FAILURE() << "strace (Debian package strace) is missing";
        GTEST_SKIP() << "strace not installed (Debian package strace)";
    }
    WriteFile(dir_ / "params.txt", "App\nC:\\app.exe\n");
    ToolOptions options;
    options.useRunner = false;
    // The leak check of AddressSanitizer cannot run under strace.
    options.env = {{"HOME", dir_ / "home"}, {"XDG_CONFIG_HOME", "\x01"}, {"ASAN_OPTIONS", "detect_leaks=0"}};
    const ToolResult r = RunTool("strace", {"-qq", "-y", "-e", "trace=fsync,rename,renameat,renameat2",
                                            "-o", dir_ / "calls", LinkExe(), dir_ / "params.txt", "U"},
                                 options);
    ASSERT_EQ(r.code, 0) << r.out;
    std::vector<std::string> calls;
    std::istringstream lines(ReadFile(dir_ / "calls"));
    for (std::string line; std::getline(lines, line);) calls.push_back(line);
    ASSERT_EQ(calls.size(), 3u) << ReadFile(dir_ / "calls");
    EXPECT_EQ(calls[0].rfind("fsync(", 0), 0u) << calls[0];
    EXPECT_NE(calls[0].find("/.lnk-"), std::string::npos) << calls[0];
    EXPECT_EQ(calls[1].rfind("rename", 0), 0u) << calls[1];
    EXPECT_EQ(calls[2].rfind("fsync(", 0), 0u) << calls[2];
    EXPECT_NE(calls[2].find("<" + Desktop() + ">) = 0"), std::string::npos) << calls[2];
}

// Ended by a signal whose default action ends a program while it saves
// (strace delivers the signal on a call of the save), the program leaves
// no temporary file, only the old link or the new one, and ends as that
// signal ends a program, so that its caller sees it. Where the caller
// ignores the signal (nohup), it stays ignored and the link is saved.
TEST_F(LinkRun, SignalWhileSavingLeavesNoTemporaryFile) {
    POSIX_ONLY();
    NATIVE_ONLY("strace would trace the emulator");
    if (!HaveCommand("strace")) {
        if (InCi()) ADD_FAILURE() << "strace (Debian package strace) is missing";
        GTEST_SKIP() << "strace not installed (Debian package strace)";
    }
    struct Case {
        const char* signal;
        int number;
        const char* call;  // the call on which it arrives
        bool saved;        // the new link is in place
        bool nohup;
    } cases[] = {
        {"TERM", SIGTERM, "write", false, false}, {"TERM", SIGTERM, "fsync", false, false},
        {"INT", SIGINT, "fsync", false, false},   {"HUP", SIGHUP, "fsync", false, false},
        {"TERM", SIGTERM, "rename", true, false}, {"HUP", SIGHUP, "fsync", true, true},
        {"QUIT", SIGQUIT, "fsync", false, false}, {"USR1", SIGUSR1, "write", false, false},
        {"USR2", SIGUSR2, "fsync", false, false}, {"ALRM", SIGALRM, "fsync", false, false},
        {"VTALRM", SIGVTALRM, "fsync", false, false}, {"PROF", SIGPROF, "write", false, false},
        {"XCPU", SIGXCPU, "fsync", false, false}, {"IO", SIGIO, "fsync", false, false},
        {"PWR", SIGPWR, "fsync", false, false},   {"SYS", SIGSYS, "fsync", false, false},
        {"ABRT", SIGABRT, "write", false, false}, {"RTMIN", SIGRTMIN, "fsync", false, false},
        {"RTMAX", SIGRTMAX, "write", false, false},
        {"QUIT", SIGQUIT, "rename", true, false},
    };
    WriteFile(dir_ / "params.txt", "App\nC:\\new.exe\n");
    for (const Case& c : cases) {
        const std::string what = std::string("SIG") + c.signal + " on " + c.call + (c.nohup ? " under nohup" : "");
        WriteFile(Shortcut("App"), "old link");
        ToolOptions options;
        options.useRunner = false;
        options.cwd = dir_.str();  // where a core dump would go
        // The leak check of AddressSanitizer cannot run under strace.
        options.env = {{"HOME", dir_ / "home"}, {"XDG_CONFIG_HOME", "\x01"}, {"ASAN_OPTIONS", "detect_leaks=0"}};
        // A handler that raised its signal again without the default
        // action back would run for ever.
        options.killAfter = std::chrono::seconds(10);
        const std::string signal = std::to_string(c.number);  // strace knows no RTMIN by name
        std::vector<std::string> args = {"-qq", "-o", "/dev/null", "-e", std::string("trace=") + c.call,
                                         "-e", std::string("inject=") + c.call + ":signal=" + signal + ":when=1",
                                         LinkExe(), dir_ / "params.txt", "U"};
        if (c.nohup) args.insert(args.begin(), "strace");
        const ToolResult r = RunTool(c.nohup ? "nohup" : "strace", args, options);
        ASSERT_FALSE(r.killed) << what << ": it did not end";
        EXPECT_EQ(r.signal, c.nohup ? 0 : c.number) << what;
        if (c.nohup) {
            EXPECT_EQ(r.code, 0) << what;
        }
        const std::string link = ReadFile(Shortcut("App"));
        EXPECT_EQ(link == "old link" ? "old" : LnkTarget(ReadLnk(link)), c.saved ? "C:\\new.exe" : "old") << what;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Desktop()),
                                std::filesystem::directory_iterator()), 1)
            << what << ": a file besides the link";
    }
}

// A desktop folder whose name is not UTF-8 is reached byte for byte.
TEST_F(LinkRun, DesktopFolderWhoseNameIsNotUtf8) {
    POSIX_ONLY();
    const std::string desktop = dir_ / "lat1_\xC1rea";
    std::filesystem::create_directories(desktop);
    std::filesystem::create_directories(dir_ / "cfg");
    WriteFile(dir_ / "cfg/user-dirs.dirs", "XDG_DESKTOP_DIR=\"" + desktop + "\"\n");
    const ToolResult r = Link("App\nC:\\app.exe\n", {"U"}, {{"XDG_CONFIG_HOME", dir_ / "cfg"}});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(LnkTarget(ReadLnk(ReadFile(desktop + "/App.lnk"))), "C:\\app.exe");
}

TEST_F(LinkRun, NoDesktopFolderIsCodeThree) {
    POSIX_ONLY();
    const ToolResult r = Link("App\nC:\\x.exe\n", {"U"}, {{"HOME", "\x01"}});
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.out, "");
}

TEST_F(LinkRun, MissingDesktopFolderIsCodeFour) {
    POSIX_ONLY();
    std::filesystem::remove(Desktop());
    const ToolResult r = Link("App\nC:\\x.exe\n");
    EXPECT_EQ(r.code, 4);
    EXPECT_EQ(r.out, Lines({"I can't create shortcut: \"" + Named("App") + "\"."}));
}

// The whole path must fit 260 characters; it is never cut short.
TEST_F(LinkRun, PathLongerThan260IsCodeFour) {
    const std::string desktop = WindowsTool() ? Env("WINE_USER_DESKTOP_WIN") : Desktop();
    const size_t room = 260 - desktop.size() - 1 - 4;  // what the name may take
    EXPECT_EQ(Link(std::string(room, 'n') + "\n").code, 0);
    EXPECT_TRUE(Exists(Shortcut(std::string(room, 'n'))));
    const std::string name(room + 1, 'm');
    const ToolResult r = Link(name + "\n");
    EXPECT_EQ(r.code, 4);
    EXPECT_EQ(r.out, Lines({"I can't create shortcut: \"" + Named(name) + "\"."}));
    EXPECT_FALSE(Exists(Shortcut(name)));
}

// Fault injection: the message, the exit code, and an existing shortcut
// left as it was.
TEST_F(LinkRun, ReadOnlyDesktopKeepsTheExistingShortcut) {
    POSIX_ONLY();
    const std::string exe = RunnableByNobody(LinkExe(), dir_.str());
    if (exe.empty()) GTEST_SKIP() << "nobody cannot run " << LinkExe();
    WriteFile(Shortcut("App"), "old link");
    std::filesystem::permissions(Desktop(), std::filesystem::perms(0555));
    WriteFile(dir_ / "params.txt", "App\nC:\\new.exe\n");
    ToolOptions options;
    options.asNobody = true;
    options.env = {{"HOME", dir_ / "home"}, {"XDG_CONFIG_HOME", "\x01"}};
    const ToolResult r = RunTool(exe, {dir_ / "params.txt", "U"}, options);
    std::filesystem::permissions(Desktop(), std::filesystem::perms(0755));
    EXPECT_EQ(r.code, 4);
    EXPECT_EQ(r.out, Lines({"I can't create shortcut: \"" + Shortcut("App") + "\"."}));
    EXPECT_EQ(ReadFile(Shortcut("App")), "old link");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Desktop()),
                            std::filesystem::directory_iterator()), 1);
}

TEST_F(LinkRun, FolderWithTheShortcutsName) {
    std::filesystem::create_directory(Shortcut("App"));
    const ToolResult r = Link("App\nC:\\new.exe\n");
    EXPECT_EQ(r.code, 4);
    EXPECT_EQ(r.out, Lines({"I can't create shortcut: \"" + Named("App") + "\"."}));
    EXPECT_TRUE(std::filesystem::is_directory(Shortcut("App")));
    EXPECT_TRUE(std::filesystem::is_empty(Shortcut("App")));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Desktop()),
                            std::filesystem::directory_iterator()), 1);
}

TEST_F(LinkRun, UnreadableParameterFile) {
    POSIX_ONLY();
    const std::string exe = RunnableByNobody(LinkExe(), dir_.str());
    if (exe.empty()) GTEST_SKIP() << "nobody cannot run " << LinkExe();
    WriteFile(dir_ / "secret.txt", "App\nC:\\x.exe\n");
    std::filesystem::permissions(dir_ / "secret.txt", std::filesystem::perms::none);
    ToolOptions options;
    options.asNobody = true;
    options.env = {{"HOME", dir_ / "home"}};
    const ToolResult r = RunTool(exe, {dir_ / "secret.txt"}, options);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, Lines({"I can't open input file: \"" + (dir_ / "secret.txt") + "\"."}));
    EXPECT_TRUE(std::filesystem::is_empty(Desktop()));
}

// The code-page copy of a drive path (the LinkInfo's LocalBasePath) holds
// each character as code page 1252 has it, also those of its row 0x80-0x9F
// and the five bytes it leaves unassigned; what it cannot hold is '?'.
// The Windows build is given the path in that code page, its own.
TEST_F(LinkRun, LocalPathInCodePage1252) {
    struct {
        std::string target;  // UTF-8
        std::string ansi;
    } cases[] = {
        {"C:\\\u201A.exe", "C:\\\x82.exe"},
        {"C:\\\u20AC\u0152\u017D\u0178.exe", "C:\\\x80\x8C\x8E\x9F.exe"},
        {"C:\\\u0081\u008D\u008F\u0090\u009D.exe", "C:\\\x81\x8D\x8F\x90\x9D.exe"},
        {"C:\\\u00E9\u00FF\\\u0080\u03A9.exe", "C:\\\xE9\xFF\\??.exe"},
    };
    for (const auto& c : cases) {
        const bool inCodePage = c.ansi.find('?') == std::string::npos;
        if (WindowsTool() && !inCodePage) continue;
        SetUp();
        const std::string params = "App\n" + c.target + "\n";
        ASSERT_EQ(Link(WindowsTool() ? InCp1252(params) : params).code, 0) << c.ansi;
        const LnkFile link = ReadLnk(ReadFile(Shortcut("App")));
        EXPECT_EQ(link.error, "") << c.ansi;
        EXPECT_EQ(link.localBasePath, c.ansi);
        if (inCodePage) {
            EXPECT_EQ(InCp1252(c.target), c.ansi) << "the tests' own table";
        }
    }
}

// Names outside the Basic Multilingual Plane: the file on the desktop is
// named with exactly their bytes, and the link's Unicode strings hold them
// as surrogate pairs.
TEST_F(LinkRun, NamesOutsideTheBasicPlane) {
    POSIX_ONLY();
    struct {
        std::string name;      // UTF-8
        std::u16string units;  // UTF-16
    } cases[] = {
        {"\U0010FFFD", u"\xDBFF\xDFFD"},
        {"Smile \U0001F600", u"Smile \xD83D\xDE00"},
        {"\U0001F3FF tone\U0001F600", u"\xD83C\xDFFF tone\xD83D\xDE00"},
    };
    for (const auto& c : cases) {
        SetUp();
        ASSERT_EQ(Link(c.name + "\nC:\\app.exe\n\nC:\\" + c.name + "\n").code, 0) << c.name;
        const std::string path = Desktop() + "/" + c.name + ".lnk";
        ASSERT_TRUE(Exists(path)) << c.name;
        const std::string bytes = ReadFile(path);
        const LnkFile link = ReadLnk(bytes);
        EXPECT_EQ(link.error, "");
        EXPECT_EQ(link.description, c.name);
        EXPECT_EQ(link.workingDirectory, "C:\\" + c.name);
        std::string units;  // as stored: UTF-16LE
        for (const char16_t unit : c.units) {
            units += static_cast<char>(unit & 0xFF);
            units += static_cast<char>(unit >> 8);
        }
        EXPECT_NE(bytes.find(units), std::string::npos) << c.name << ": no surrogate pairs";
        std::filesystem::remove(path);
    }
}

// The Windows build under Wine: the shell's own desktops and link object.
TEST_F(LinkRun, WindowsDesktops) {
    WINDOWS_ONLY();
    struct {
        std::vector<std::string> args;
        bool shared;
    } cases[] = {{{}, true}, {{"all"}, true}, {{""}, true}, {{"U"}, false}, {{"user"}, false},
                 {{"u", "more"}, false}};
    for (const auto& c : cases) {
        SetUp();
        const ToolResult r = Link("App\nC:\\a.exe\n", c.args);
        EXPECT_EQ(r.code, 0) << r.out;
        const std::string shared = Env("WINE_SHARED_DESKTOP") + "/App.lnk";
        EXPECT_EQ(Exists(shared), c.shared) << (c.args.empty() ? "no argument" : c.args[0]);
        EXPECT_EQ(Exists(Shortcut("App")), !c.shared) << (c.args.empty() ? "no argument" : c.args[0]);
    }
}

// Moves a folder aside for the length of a test.
class FolderAside {
public:
    explicit FolderAside(const std::string& path) : path_(path) {
        std::filesystem::rename(path_, path_ + ".aside");
    }
    ~FolderAside() {
        std::error_code ignored;
        std::filesystem::rename(path_ + ".aside", path_, ignored);
    }

private:
    std::string path_;
};

TEST_F(LinkRun, WindowsFallsBackToTheUsersDesktop) {
    WINDOWS_ONLY();
    FolderAside shared(Env("WINE_SHARED_DESKTOP"));
    const ToolResult r = Link("App\nC:\\a.exe\n", {});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(Exists(Shortcut("App")));
}

TEST_F(LinkRun, WindowsWithoutDesktopsIsCodeThree) {
    WINDOWS_ONLY();
    FolderAside shared(Env("WINE_SHARED_DESKTOP"));
    FolderAside user(Env("WINE_USER_PROFILE_DESKTOP"));
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{}, {"U"}}) {
        const ToolResult r = Link("App\nC:\\a.exe\n", args);
        EXPECT_EQ(r.code, 3);
        EXPECT_EQ(r.out, "");
    }
}

// Wine's registry without the shell link class: CoCreateInstance fails.
// The class is taken from the registry view of the program's width.
TEST_F(LinkRun, WindowsWithoutTheShellLinkClassIsCodeFour) {
    WINDOWS_ONLY();
    const std::string key = "HKLM\\Software\\Classes\\CLSID\\{00021401-0000-0000-C000-000000000046}";
    const std::string view = std::string("/reg:") + ToolPath("TOOL_WINDOWS_BITS", "64");
    const std::string saved = dir_ / "class.reg";
    ASSERT_EQ(RunTool("reg", {"export", key, saved, view}).code, 0);
    ASSERT_EQ(RunTool("reg", {"delete", key, "/f", view}).code, 0);
    const ToolResult r = Link("App\nC:\\a.exe\n");
    EXPECT_EQ(RunTool("reg", {"import", saved, view}).code, 0);
    EXPECT_EQ(r.code, 4);
    EXPECT_EQ(r.out, Lines({"I can't create shortcut: \"" + Named("App") + "\"."}));
    EXPECT_FALSE(Exists(Shortcut("App")));
    EXPECT_EQ(Link("App\nC:\\a.exe\n").code, 0) << "the class is back";
}

// The fields of a case as the shell's link object should report them:
// Wine 8.0's loader reads a UNC target from the relative path beside the
// network part, which alone it reads no path from.
std::map<std::string, std::string> ShellFields(const ShortcutCase& c) {
    auto field = [&](const char* key) {
        const auto found = c.lnkinfo.find(key);
        return found != c.lnkinfo.end() ? found->second : std::string();
    };
    const std::string local = field("Local path");
    return {{"Path", local.empty() ? field("Relative path") : local},
            {"Description", field("Description")},
            {"WorkingDirectory", field("Working directory")},
            {"IconLocation", field("Icon location")}};
}

std::map<std::string, std::string> Dump(const std::string& lnk) {
    const ToolResult r = RunTool(Env("LNK_DUMP_EXE"), {lnk});
    EXPECT_EQ(r.code, 0) << r.out;
    std::map<std::string, std::string> fields;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t colon = line.find(": ");
        if (colon != std::string::npos) fields[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return fields;
}

// The fields of `all` that `wanted` names.
std::map<std::string, std::string> Only(const std::map<std::string, std::string>& all,
                                        const std::map<std::string, std::string>& wanted) {
    std::map<std::string, std::string> some;
    for (const auto& entry : wanted) {
        const auto found = all.find(entry.first);
        some[entry.first] = found != all.end() ? found->second : "(none)";
    }
    return some;
}

// The links the POSIX build writes, loaded by the shell's own link object.
class WineReadsPosixLinks : public LinkRun, public testing::WithParamInterface<ShortcutCase> {};

TEST_P(WineReadsPosixLinks, ExactlyAsSet) {
    WINDOWS_ONLY();
    const ShortcutCase& c = GetParam();
    WriteFile(dir_ / "params.txt", c.params);
    ASSERT_EQ(PosixLink().code, 0);
    const std::string ours = dir_ / ("home/Desktop/" + c.file + ".lnk");

    const std::map<std::string, std::string> expected = ShellFields(c);
    EXPECT_EQ(Only(Dump(ours), expected), expected);

    // lnkinfo reads Wine's own link for the same fields as ours.
    if (!RequireLnkInfo()) GTEST_SKIP() << "lnkinfo not installed (Debian package liblnk-utils)";
    ASSERT_EQ(Link(InCp1252(c.params)).code, 0);
    const auto wine = LnkInfo(Shortcut(c.file));
    const auto posixFields = LnkInfo(ours);
    for (const char* key : {"Local path", "Description", "Working directory", "Icon location"}) {
        // Wine's shell makes a relative target absolute; ours keeps it as
        // given, as a RELATIVE_PATH.
        if (std::string(key) == "Local path" && posixFields.count("Relative path") != 0) continue;
        auto value = [](const std::map<std::string, std::string>& f, const char* name) {
            const auto found = f.find(name);
            return found != f.end() ? found->second : std::string();  // left out: empty
        };
        // Wine's shell writes a UNC target as a local path; ours is a
        // network path, as Windows writes it.
        const bool network = std::string(key) == "Local path" && posixFields.count("Network path") != 0;
        EXPECT_EQ(value(posixFields, network ? "Network path" : key), value(wine, key)) << key;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WineReadsPosixLinks, testing::ValuesIn(kShortcutCases), CaseName);

// What a link says, as a reader that resolves it takes it: its flags and
// header fields, its target, its strings, the types and names of its
// items. Not its layout.
std::string Meaning(const LnkFile& link) {
    std::ostringstream text;
    // Which structures hold the target is layout: an IDList, a LinkInfo, a
    // relative path, an environment block.
    text << "flags " << (link.flags & ~0x20Bu) << ", icon " << link.iconIndex << ", show " << link.showCommand << ", hot key "
         << link.hotKey << "\ntarget " << LnkTarget(link) << "\ndescription " << link.description << "\nworking "
         << link.workingDirectory << "\narguments " << link.arguments << "\nicon " << link.iconLocation << "\nitems";
    for (const LnkItem& item : link.items) text << " " << int(item.type) << ":" << item.name;
    return text.str();
}

// A file of four lines, and any line after them that sets no key, gives
// the link it always gave: what the links of the release before the
// keyed lines say, kept beside the tests. (Their bytes differ where the
// layout now follows Windows': the extension blocks of the file entries,
// a UNC target as its share and the rest.)
TEST_F(LinkRun, FourLinesGiveTheLinksTheyAlwaysGave) {
    POSIX_ONLY();
    std::vector<std::pair<std::string, std::string>> cases;  // fixture, parameter file
    for (const ShortcutCase& c : kShortcutCases) cases.emplace_back(c.name, c.params);
    cases.emplace_back("LinesAfterTheFieldsThatSetNoKey",
                       "Editor\nC:\\Program Files\\Editor\\edit.exe\nC:\\e.ico\nC:\\w\nFoo=bar\nArguments x\n"
                       "Arguments: -y\n" + std::string(300, 'x') + "\n=z\n# HotKey=F1\nHot Key=F1\n");
    for (const auto& [fixture, params] : cases) {
        std::filesystem::remove_all(Desktop());
        SetUp();
        ASSERT_EQ(Link(params).code, 0) << fixture;
        std::vector<std::string> written;
        for (const auto& entry : std::filesystem::directory_iterator(Desktop())) written.push_back(entry.path());
        ASSERT_EQ(written.size(), 1u) << fixture;
        const LnkFile link = ReadLnk(ReadFile(written[0]));
        const LnkFile before = ReadLnk(ReadFile(FIXTURES_DIR "/links/" + fixture + ".lnk"));
        EXPECT_EQ(link.error, "") << fixture;
        EXPECT_EQ(before.error, "") << fixture;
        EXPECT_EQ(Meaning(link), Meaning(before)) << fixture;
    }
}

// What ExifTool, another independent reader, reports of a link: its LNK
// tags, numbers as they are stored.
std::map<std::string, std::string> ExifTool(const std::string& path) {
    ToolOptions options;
    options.useRunner = false;
    const ToolResult r = RunTool("exiftool", {"-n", "-s", "-s", "-LNK:all", "-charset", "filename=utf8", path}, options);
    EXPECT_EQ(r.code, 0) << r.out;
    std::map<std::string, std::string> tags;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        const size_t colon = line.find(": ");
        if (colon != std::string::npos) tags[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return tags;
}

// The tags of a link with every StringData that is empty left out, flag
// and all: Wine's link object writes a string it was set to empty, the
// POSIX writer leaves it out, and a reader takes both as empty. Less the
// volume's serial number, which Wine's drives have.
std::map<std::string, std::string> Comparable(std::map<std::string, std::string> tags) {
    const struct {
        const char* tag;
        unsigned long flag;
    } strings[] = {{"Description", 0x04}, {"RelativePath", 0x08}, {"WorkingDirectory", 0x10},
                   {"CommandLineArguments", 0x20}, {"IconFileName", 0x40}};
    unsigned long flags = std::stoul(tags.at("Flags"));
    for (const auto& s : strings) {
        const auto found = tags.find(s.tag);
        if (found != tags.end() && found->second.empty()) {
            tags.erase(found);
            flags &= ~s.flag;
        }
    }
    tags["Flags"] = std::to_string(flags);
    tags.erase("DriveSerialNumber");
    return tags;
}

bool RequireExifTool() {
    if (HaveCommand("exiftool")) return true;
    if (InCi()) ADD_FAILURE() << "exiftool (Debian package libimage-exiftool-perl) is missing";
    return false;
}

const char kKeyedFields[] = "App\nC:\\Tools\\app.exe\nC:\\Tools\\app.ico\nC:\\Work\n";

// Each key as a parameter file sets it, and what it changes in the link:
// ExifTool's tags (numbers as stored: the flags 0xD7 of these fields
// without keys, SW_ values, the hot key's word) and the link object's
// reading of it (see windows/lnk_dump.cpp).
struct KeyedCase {
    const char* name;
    std::string lines;  // after the four fields
    std::map<std::string, std::string> exifTool;
    std::map<std::string, std::string> shell;
};

const KeyedCase kKeyedCases[] = {
    {"NoKeys", "", {{"Flags", "215"}, {"Description", "App"}, {"RunWindow", "1"}, {"HotKey", "0"}},
     {{"Arguments", ""}, {"Description", "App"}, {"HotKey", "0x0000"}}},
    {"Arguments", "Arguments=-x \"a b\" %1",
     {{"Flags", "247"}, {"CommandLineArguments", "-x \"a b\" %1"}},
     {{"Arguments", "-x \"a b\" %1"}}},
    {"LongestArguments", "arguments = " + std::string(1023, 'a'),
     {{"Flags", "247"}, {"CommandLineArguments", std::string(1023, 'a')}},
     {{"Arguments", std::string(1023, 'a')}}},
    {"Description", "Description=Starts the editor", {{"Description", "Starts the editor"}},
     {{"Description", "Starts the editor"}}},
    {"EmptyDescription", "Description=", {{"Flags", "211"}, {"Description", "(none)"}}, {{"Description", ""}}},
    {"IconIndex", "IconIndex=-3", {{"IconIndex", "4294967293"}, {"IconFileName", "C:\\Tools\\app.ico"}},
     {{"IconIndex", "-3"}, {"IconLocation", "C:\\Tools\\app.ico"}}},
    {"Maximized", "ShowCommand=maximized", {{"RunWindow", "3"}}, {}},
    {"Minimized", "ShowCommand=Minimized", {{"RunWindow", "7"}}, {}},
    {"Normal", "ShowCommand=normal", {{"RunWindow", "1"}}, {}},
    {"HotKey", "HotKey=Ctrl+Alt+E", {{"HotKey", "1605"}}, {{"HotKey", "0x0645"}}},
    {"FunctionHotKey", "HotKey=Ctrl+Shift+F9", {{"HotKey", "888"}}, {{"HotKey", "0x0378"}}},
    {"RunAsAdministrator", "RunAsAdministrator=yes", {{"Flags", "8407"}}, {}},
    {"NotAsAdministrator", "RunAsAdministrator=no", {{"Flags", "215"}}, {}},
    {"EveryKey",
     "Arguments=/s\r\nDescription=All of them\r\nIconIndex=2\r\nShowCommand=minimized\r\nHotKey=Alt+F4\r\n"
     "RunAsAdministrator=yes\r\nComment=ignored",
     {{"Flags", "8439"}, {"CommandLineArguments", "/s"}, {"Description", "All of them"}, {"IconIndex", "2"},
      {"RunWindow", "7"}, {"HotKey", "1139"}},
     {{"Arguments", "/s"}, {"Description", "All of them"}, {"IconIndex", "2"}, {"HotKey", "0x0473"}}},
};

std::string KeyedCaseName(const testing::TestParamInfo<KeyedCase>& info) { return info.param.name; }
void PrintTo(const KeyedCase& c, std::ostream* out) { *out << c.name << ": " << c.lines; }

class LinkKeys : public LinkRun, public testing::WithParamInterface<KeyedCase> {};

// The POSIX writer: the tags each key sets, read by ExifTool, lnkinfo
// and the reader of the tests.
TEST_P(LinkKeys, WrittenAsGiven) {
    POSIX_ONLY();
    const KeyedCase& c = GetParam();
    ASSERT_EQ(Link(kKeyedFields + c.lines + "\n").code, 0);
    const std::string path = Shortcut("App");
    const LnkFile link = ReadLnk(ReadFile(path));
    EXPECT_EQ(link.error, "");
    EXPECT_EQ(link.localBasePath, "C:\\Tools\\app.exe");
    EXPECT_EQ(link.workingDirectory, "C:\\Work");
    if (!RequireExifTool()) GTEST_SKIP() << "exiftool not installed (Debian package libimage-exiftool-perl)";
    const auto tags = ExifTool(path);
    EXPECT_EQ(Only(tags, c.exifTool), c.exifTool);
    EXPECT_EQ(std::to_string(link.flags), tags.at("Flags"));
    EXPECT_EQ(std::to_string(link.hotKey), tags.at("HotKey"));
    EXPECT_EQ(std::to_string(link.showCommand), tags.at("RunWindow"));
    if (!RequireLnkInfo()) GTEST_SKIP() << "lnkinfo not installed (Debian package liblnk-utils)";
    const auto fields = LnkInfo(path);
    auto value = [&fields](const char* key) {
        const auto found = fields.find(key);
        return found != fields.end() ? found->second : std::string();
    };
    EXPECT_EQ(value("Command line arguments"), link.arguments);
    EXPECT_EQ(value("Description"), link.description);
    EXPECT_EQ(value("Icon index"), std::to_string(link.iconIndex));
}

// The Windows build under Wine: Wine's own link object writes each key as
// the POSIX writer does, tag for tag, and reads back what the POSIX
// writer wrote. Wine 8.0 writes no RunAsUser flag (its data list's
// SetFlags keeps nothing) and its loader reports neither that flag nor
// the show command of a file: those two are checked in ExifTool's tags
// alone.
TEST_P(LinkKeys, WineWritesTheSameAndReadsOurs) {
    WINDOWS_ONLY();
    const KeyedCase& c = GetParam();
    if (!RequireExifTool()) GTEST_SKIP() << "exiftool not installed (Debian package libimage-exiftool-perl)";
    const std::string params = kKeyedFields + c.lines + "\n";
    ASSERT_EQ(Link(params).code, 0);
    ASSERT_EQ(PosixLink().code, 0);
    const std::string ours = dir_ / "home/Desktop/App.lnk";

    EXPECT_EQ(Only(ExifTool(ours), c.exifTool), c.exifTool);
    auto posixTags = Comparable(ExifTool(ours));
    posixTags["Flags"] = std::to_string(std::stoul(posixTags["Flags"]) & ~0x2000u);
    EXPECT_EQ(Comparable(ExifTool(Shortcut("App"))), posixTags);
    EXPECT_EQ(Only(Dump(ours), c.shell), c.shell);
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkKeys, testing::ValuesIn(kKeyedCases), KeyedCaseName);

// A key that cannot take its value, or comes twice, or a line too long
// for it: code 5, the line and the key named, and no link.
TEST_F(LinkRun, KeyThatCannotBeSetIsRefused) {
    const struct {
        std::string lines;
        std::string message;  // with the file's name for %s
    } cases[] = {
        {"HotKey=E", "Line 5 of \"%s\" gives HotKey a value it cannot take."},
        {"Foo\nshowcommand = hidden", "Line 6 of \"%s\" gives ShowCommand a value it cannot take."},
        {"IconIndex=3\r\nIconIndex=4", "Line 6 of \"%s\" gives IconIndex a second time."},
        {"RunAsAdministrator=maybe", "Line 5 of \"%s\" gives RunAsAdministrator a value it cannot take."},
        {"Arguments=" + std::string(1024, 'a'), "Line 5 of \"%s\" is too long."},
    };
    for (const auto& c : cases) {
        const ToolResult r = Link(kKeyedFields + c.lines + "\n");
        std::string message = c.message;
        message.replace(message.find("%s"), 2, dir_ / "params.txt");
        EXPECT_EQ(r.code, 5) << c.lines;
        EXPECT_EQ(r.out, Lines({message})) << c.lines;
        EXPECT_TRUE(std::filesystem::is_empty(Desktop())) << c.lines;
    }
}

// Text as Windows tools write it: UTF-16 with a mark (Windows PowerShell
// 5.1's > and Out-File), UTF-8 with a mark (Notepad's "UTF-8 with BOM"),
// and without one. The name and the fields come out as written on both
// builds; without a mark the bytes are the ANSI code page's, as before:
// UTF-8 on POSIX, code page 1252 under Wine.
struct EncodedCase {
    const char* name;
    std::string file;
    std::string link;         // the link's name (UTF-8)
    std::string description;  // the link's description, and its name's characters
    std::string target;       // what a reader takes as the target (UTF-8)
    std::string windowsLink;  // on the Windows build, where it differs: the ANSI reading
    bool wineWritesLinkInfo = true;
};

void PrintTo(const EncodedCase& c, std::ostream* out) { *out << c.name; }

const EncodedCase kEncodedCases[] = {
    {"PowerShell", Utf16("Editor\r\nC:\\Program Files\\Editor\\edit.exe\r\n\r\nC:\\Work\r\n"), "Editor", "Editor",
     "C:\\Program Files\\Editor\\edit.exe", ""},
    {"PowerShellCafe", Utf16("Café\r\nC:\\Café\\café.exe\r\n"), "Café", "Café", "C:\\Café\\café.exe", ""},
    {"PowerShellOutsideCodePage1252", Utf16("Отчёт\r\nC:\\Отчёт\\o.exe\r\nC:\\Отчёт\\o.ico\r\nArguments=-ё\r\n"),
     "Отчёт", "Отчёт", "C:\\Отчёт\\o.exe", ""},
    {"BigEndian", Utf16("Ünï\nC:\\Ünï.exe\n", false), "Ünï", "Ünï", "C:\\Ünï.exe", ""},
    {"NotepadWithMark", "\xEF\xBB\xBF" "Café\r\nC:\\Café.exe\r\n", "Café", "Café", "C:\\Café.exe", ""},
    {"NotepadWithoutMark", "Café\r\nC:\\Café.exe\r\n", "Café", "Café", "C:\\Café.exe", "CafÃ©"},
    {"OutsideTheBasicPlane", Utf16("\U0001F600\nC:\\\U0001F600.exe\n"), "\U0001F600", "\U0001F600",
     "C:\\\U0001F600.exe", "", false},
};

std::string EncodedCaseName(const testing::TestParamInfo<EncodedCase>& info) { return info.param.name; }

class LinkEncodings : public LinkRun, public testing::WithParamInterface<EncodedCase> {};

TEST_P(LinkEncodings, ReadAsWritten) {
    const EncodedCase& c = GetParam();
    const ToolResult r = Link(c.file);
    ASSERT_EQ(r.code, 0) << r.out;
    const std::string name = WindowsTool() && !c.windowsLink.empty() ? c.windowsLink : c.link;
    ASSERT_TRUE(Exists(Shortcut(name))) << name;
    if (WindowsTool()) {
        const auto shell = Dump(Shortcut(name));
        EXPECT_EQ(shell.at("Description"), name);
        return;
    }
    const LnkFile link = ReadLnk(ReadFile(Shortcut(name)));
    EXPECT_EQ(link.error, "");
    EXPECT_EQ(link.description, c.description);
    EXPECT_EQ(LnkTarget(link), c.target);
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkEncodings, testing::ValuesIn(kEncodedCases), EncodedCaseName);

// Under Wine, from Wine's own cmd, a parameter file as Windows PowerShell
// writes it: the link that Wine's link object writes through IShellLinkW
// holds the fields as the POSIX writer does, tag for tag, and Wine's shell
// reads the two alike.
TEST_P(LinkEncodings, WindowsCmdAndPosixAgree) {
    WINDOWS_ONLY();
    const EncodedCase& c = GetParam();
    if (!c.windowsLink.empty()) GTEST_SKIP() << "no mark: the two builds' ANSI code pages differ";
    if (!c.wineWritesLinkInfo)
        GTEST_SKIP() << "Wine 8.0 writes a LinkInfo without a path for a target outside the Basic Multilingual Plane";
    if (!RequireExifTool()) GTEST_SKIP() << "exiftool not installed (Debian package libimage-exiftool-perl)";
    WriteFile(dir_ / "params.txt", c.file);
    std::string windowsExe = "Z:" + LinkExe();
    std::replace(windowsExe.begin(), windowsExe.end(), '/', '\\');
    std::string windowsParams = "Z:" + (dir_ / "params.txt");
    std::replace(windowsParams.begin(), windowsParams.end(), '/', '\\');
    const ToolResult r = RunTool("cmd", {"/c", windowsExe, windowsParams, "U"});
    ASSERT_EQ(r.code, 0) << r.out;
    ASSERT_EQ(PosixLink().code, 0);
    const std::string wineLink = Shortcut(c.link), ours = dir_ / ("home/Desktop/" + c.link + ".lnk");
    // The tags of the target's path aside: for a path that is not ASCII
    // Wine writes its code-page copy alone, and the file items in the code
    // page, where the POSIX writer adds the Unicode copy and writes
    // Unicode items, as Windows does.
    auto linkTags = [](const std::string& path) {
        auto tags = Comparable(ExifTool(path));
        for (const char* tag : {"LocalBasePath", "TargetFileDOSName", "DriveType", "VolumeLabel"}) tags.erase(tag);
        return tags;
    };
    EXPECT_EQ(linkTags(wineLink), linkTags(ours));
    EXPECT_EQ(Dump(wineLink), Dump(ours)) << "Wine's shell reads the two links alike";
    EXPECT_EQ(Dump(wineLink).at("Description"), c.description);
    EXPECT_EQ(ExifTool(ours).at("LocalBasePath"), c.target) << "the POSIX writer's Unicode copy";
}

// The path's length counts UTF-16 units, as Windows counts a path, in
// every encoding of the parameter file and with --folder: a path of 260
// units is written, though its bytes are more, and one of 261 is refused.
// A message shows the path as the console does: in the ANSI code page on
// Windows (code page 1252 under Wine, '?' for each character it lacks).
TEST_F(LinkRun, PathLengthCountsUnits) {
    const std::string desktop = WindowsTool() ? Env("WINE_USER_DESKTOP_WIN") : Desktop();
    const std::string folder = dir_ / std::string(60, 'f') + "\xC3\xA9\xC3\xA9";  // é, 2 bytes of UTF-8 each
    std::filesystem::create_directories(folder);
    const size_t folderUnits = folder.size() - 2;
    const struct {
        const char* what;
        std::string (*encode)(const std::string&);
        std::string letters;  // of the name, before its n's, and their units
        size_t units;
        bool inFolder;
    } cases[] = {
        {"UTF-16", [](const std::string& t) { return Utf16(t); }, "Отчёт", 5, false},
        {"UTF-8 with its mark", [](const std::string& t) { return "\xEF\xBB\xBF" + t; }, "\xC3\xA9\xF0\x9F\x98\x80", 3,
         false},
        // On POSIX the ANSI code page is UTF-8; under Wine code page 1252.
        {"the ANSI code page", [](const std::string& t) { return WindowsTool() ? InCp1252(t) : t; }, "\xC3\xA9\xC3\xA9", 2,
         false},
        {"--folder", [](const std::string& t) { return t; }, "\xC3\xA9", 1, true},
    };
    for (const auto& c : cases) {
        if (c.inFolder && WindowsTool()) continue;  // a folder's name from bash is UTF-8, not the code page
        const std::string base = c.inFolder ? folder : desktop;
        const size_t baseUnits = c.inFolder ? folderUnits : desktop.size();
        const size_t room = 260 - baseUnits - 1 - 4 - c.units;  // what the name may take after its letters
        const std::string fits = c.letters + std::string(room, 'n');
        const std::string sep = WindowsTool() ? "\\" : "/";
        std::vector<std::string> args = {"U"};
        if (c.inFolder) args = {};
        for (const std::string& name : {fits, fits + "m"}) {
            const std::string params = c.encode(name + "\n");
            ToolResult r;
            if (c.inFolder) {
                WriteFile(dir_ / "params.txt", params);
                ToolOptions options;
                if (!WindowsTool()) options.env = {{"HOME", dir_ / "home"}, {"XDG_CONFIG_HOME", "\x01"}};
                r = RunTool(LinkExe(), {"--folder", folder, dir_ / "params.txt"}, options);
            } else {
                r = Link(params, args);
            }
            const std::string file = (c.inFolder ? folder : Desktop()) + "/" + name + ".lnk";
            if (name == fits) {
                EXPECT_EQ(r.code, 0) << c.what << ": " << r.out;
                EXPECT_TRUE(Exists(file)) << c.what;
                continue;
            }
            EXPECT_EQ(r.code, 4) << c.what;
            const std::string path = base + sep + name + ".lnk";
            EXPECT_EQ(r.out, Lines({"I can't create shortcut: \"" + (WindowsTool() ? InCp1252(path) : path) + "\"."}))
                << c.what;
            EXPECT_FALSE(Exists(file)) << c.what;
        }
    }
}

// A folder named as a drive alone (C:) is that drive's current folder on
// Windows, as the platform has it: the link goes where the program runs.
TEST_F(LinkRun, FolderOfADriveAlone) {
    WINDOWS_ONLY();
    const std::string here = Env("WINEPREFIX") + "/drive_c/users/" + Env("WINE_USER") + "/Temp/vxtest-drive";
    std::filesystem::remove_all(here);
    std::filesystem::create_directories(here);
    WriteFile(here + "/p.txt", "DriveAlone\nC:\\a.exe\n");
    ToolOptions options;
    options.cwd = here;
    const ToolResult r = RunTool(LinkExe(), {"--folder", "C:", "p.txt"}, options);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(Exists(here + "/DriveAlone.lnk"));
    EXPECT_FALSE(Exists(Env("WINEPREFIX") + "/drive_c/DriveAlone.lnk"));
    std::filesystem::remove(Env("WINEPREFIX") + "/drive_c/DriveAlone.lnk");
    std::filesystem::remove_all(here);
}

// A parameter file that never ends is read to its first MiB, as far as
// it always was read, and the link is written.
TEST_F(LinkRun, ParameterFileThatNeverEnds) {
    POSIX_ONLY();
    ToolOptions options;
    options.useRunner = false;
    options.env = {{"HOME", dir_ / "home"}, {"XDG_CONFIG_HOME", "\x01"}};
    const char* runner = std::getenv("TOOL_RUNNER");  // an emulator or valgrind, as for any run
    const ToolResult r = RunTool("sh", {"-c", "yes | exec $1 \"$2\" /dev/stdin U", "sh",
                                        runner != nullptr ? runner : "", LinkExe()},
                                 options);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(LnkTarget(ReadLnk(ReadFile(Shortcut("y")))), "y");
}

// A line that the first MiB's end cuts is not read, whatever it holds:
// the link gets neither the start of the number nor that of the
// arguments.
TEST_F(LinkRun, LineThatTheLimitCutsIsNotRead) {
    const size_t kLimit = 1 << 20;
    const std::string fields = "App\nC:\\Tools\\app.exe\nC:\\Tools\\app.ico\nC:\\Work\n";
    for (const auto& [line, inside] : std::vector<std::pair<std::string, size_t>>{
             {"IconIndex=12345\n", 12}, {"Arguments=" + std::string(100, 'a') + "\n", 50}}) {
        std::string file = fields;
        while (file.size() + 14 + inside <= kLimit) file += "filler line\n";
        file += std::string(kLimit - inside - file.size() - 1, 'x') + "\n" + line;
        const ToolResult r = Link(file);
        ASSERT_EQ(r.code, 0) << r.out;
        if (WindowsTool()) {
            EXPECT_EQ(Only(Dump(Shortcut("App")), {{"IconIndex", ""}, {"Arguments", ""}}),
                      (std::map<std::string, std::string>{{"IconIndex", "0"}, {"Arguments", ""}}));
        } else {
            const LnkFile link = ReadLnk(ReadFile(Shortcut("App")));
            EXPECT_EQ(link.iconIndex, 0);
            EXPECT_EQ(link.flags & 0x20u, 0u) << "no arguments";
        }
    }
}

// A target, an icon file or a working folder of 260 characters is no
// path Windows can open (MAX_PATH holds 259 and the NUL): code 5, its
// line named, and no link; 259 are written.
TEST_F(LinkRun, PathThatWindowsCannotOpenIsRefused) {
    const std::string longest = "C:\\" + std::string(256, 'p');  // 259 characters
    for (int line = 2; line <= 4; ++line) {
        std::string fields[4] = {"App", "C:\\a.exe", "", ""};
        fields[line - 1] = longest + "q";
        const ToolResult r = Link(fields[0] + "\n" + fields[1] + "\n" + fields[2] + "\n" + fields[3] + "\n");
        EXPECT_EQ(r.code, 5) << line;
        EXPECT_EQ(r.out, Lines({"Line " + std::to_string(line) + " of \"" + (dir_ / "params.txt") + "\" is too long."}));
        EXPECT_FALSE(Exists(Shortcut("App"))) << line;
    }
    ASSERT_EQ(Link("App\n" + longest + "\n" + longest + "\n" + longest + "\n").code, 0);
    EXPECT_TRUE(Exists(Shortcut("App")));
}

// A sequence that the mark's encoding does not have, or a line too long,
// wherever the read limit falls: code 5, its line named, and no link
// (garbage followed by 2 MiB of text among them).
TEST_F(LinkRun, InvalidTextIsRefused) {
    const std::string text(2 << 20, 'x');
    const struct {
        std::string file;
        int line;
        const char* message;
    } cases[] = {
        {"\xEF\xBB\xBF" "App\nC:\\\xFF.exe\n", 2, "is not valid Unicode."},
        {Utf16("App\nC:\\a.exe\n") + std::string("\x00\xD8", 2) + "x", 3, "is not valid Unicode."},  // a lone surrogate
        {Utf16("App\n") + "x", 2, "is not valid Unicode."},                                          // an odd byte
        {"\xEF\xBB\xBF\xFF" + text, 1, "is not valid Unicode."},
        {"\xEF\xBB\xBF" + text, 1, "is too long."},
        {"\xEF\xBB\xBF" "Name\n\xFF" + text, 2, "is not valid Unicode."},
        {std::string("\xFF\xFE\x00\xD8", 4) + text, 1, "is not valid Unicode."},
    };
    for (const auto& c : cases) {
        const ToolResult r = Link(c.file);
        EXPECT_EQ(r.code, 5) << c.line;
        EXPECT_EQ(r.out, Lines({"Line " + std::to_string(c.line) + " of \"" + (dir_ / "params.txt") + "\" " + c.message}));
        EXPECT_TRUE(std::filesystem::is_empty(Desktop()));
    }
}

// A parameter file whose name the ANSI code page cannot hold is found; a
// message shows the name as the console does: on Windows the ANSI command
// line's '?' for each such character.
TEST_F(LinkRun, ParameterFileNamedOutsideTheAnsiCodePage) {
    WriteFile(dir_ / "Отчёт.txt", "App\nC:\\app.exe\n");
    ToolOptions options;
    if (!WindowsTool()) options.env = {{"HOME", dir_ / "home"}, {"XDG_CONFIG_HOME", "\x01"}};
    const ToolResult r = RunTool(LinkExe(), {dir_ / "Отчёт.txt", "U"}, options);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(Exists(Shortcut("App")));
    // One '?' a character, one outside the Basic Multilingual Plane too.
    const std::string name = dir_ / "Пусто\U0001F600.txt";
    const ToolResult missing = RunTool(LinkExe(), {name}, options);
    EXPECT_EQ(missing.code, 2);
    const std::string shown = WindowsTool() ? InCp1252(name) : name;
    EXPECT_EQ(missing.out, Lines({"I can't open input file: \"" + shown + "\"."}));
}

// A target or an icon file that names an environment variable is the
// opening machine's: the POSIX writer keeps it as given, with the
// EnvironmentVariableDataBlock or IconEnvironmentDataBlock and its flag,
// which ExifTool, lnkinfo and the reader of the tests see.
TEST_F(LinkRun, VariablesAreLeftToTheMachineThatOpensTheLink) {
    POSIX_ONLY();
    ASSERT_EQ(Link("Tool\n%USERPROFILE%\\tool.exe\n%SystemRoot%\\system32\\shell32.dll\n%TEMP%\n").code, 0);
    const LnkFile link = ReadLnk(ReadFile(Shortcut("Tool")));
    EXPECT_EQ(link.error, "");
    EXPECT_EQ(link.flags & 0x4203u, 0x4200u) << "no IDList or LinkInfo, both blocks";
    EXPECT_EQ(link.relativePath, "%USERPROFILE%\\tool.exe");
    EXPECT_EQ(link.variableTarget, "%USERPROFILE%\\tool.exe");
    EXPECT_EQ(link.variableTargetAnsi, "%USERPROFILE%\\tool.exe");
    EXPECT_EQ(link.variableIcon, "%SystemRoot%\\system32\\shell32.dll");
    EXPECT_EQ(link.iconLocation, "%SystemRoot%\\system32\\shell32.dll");
    if (RequireExifTool()) {
        EXPECT_EQ(ExifTool(Shortcut("Tool")).at("Flags"), std::to_string(0x42DC));
    }
    if (RequireLnkInfo()) {
        EXPECT_EQ(LnkInfo(Shortcut("Tool")).at("Environment variables location"), "%USERPROFILE%\\tool.exe");
    }
    struct {
        std::string target;
        bool variable;
    } targets[] = {
        {"C:\\users\\%USERNAME%\\tool.exe", true},  // the path's own parts are unknown too
        {"%ProgramFiles(x86)%\\Caf\u00e9\\\u041e.exe", true},
        {"C:\\100%\\x%.exe", false},  // no name: a separator between
        {"C:\\a%%b.exe", false},
        {"C:\\50%.exe", false},
        {"%" + std::string(257, 'V') + "%", true},  // 259 characters and the NUL fill the block
    };
    for (const auto& t : targets) {
        ASSERT_EQ(Link("V\n" + t.target + "\n").code, 0) << t.target;
        const LnkFile v = ReadLnk(ReadFile(Shortcut("V")));
        EXPECT_EQ(v.error, "") << t.target;
        EXPECT_EQ((v.flags & 0x200) != 0, t.variable) << t.target;
        EXPECT_EQ(LnkTarget(v), t.target);
        if (t.variable) {
            EXPECT_EQ(v.variableTarget, t.target);
            EXPECT_EQ(v.variableTargetAnsi, InCp1252(t.target));
        }
    }
}

// Wine's shell, opening a link of the POSIX writer whose target and
// working folder name variables, starts the target of its own prefix's
// profile, in its own temporary folder, with the link's arguments: the
// variables resolve where the link is opened. (Wine 8.0 reads no
// environment block, and shows no icon here: the target resolves through
// the relative path beside the block, as Windows resolves the block.)
TEST_F(LinkRun, WineStartsTheTargetOfItsOwnProfile) {
    WINDOWS_ONLY();
    const std::string profile = Env("WINEPREFIX") + "/drive_c/users/" + Env("WINE_USER");
    const std::string tool = profile + "/vxtest-tool.exe";
    std::filesystem::copy_file(Env("ARGS_ECHO_EXE"), tool, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(tool + ".ran");
    WriteFile(dir_ / "params.txt",
              "Tool\n%USERPROFILE%\\vxtest-tool.exe\n\n%TEMP%\nArguments=one \"two three\"\n");
    ASSERT_EQ(PosixLink().code, 0);
    ToolOptions quiet;
    quiet.stdoutFile = "/dev/null";
    EXPECT_EQ(RunTool("start", {"/wait", "/unix", dir_ / "home/Desktop/Tool.lnk"}, quiet).code, 0);
    for (int i = 0; i < 100 && !Exists(tool + ".ran"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string ran = ReadFile(tool + ".ran");
    std::filesystem::remove(tool);
    std::filesystem::remove(tool + ".ran");
    EXPECT_EQ(ran, "C:\\users\\" + Env("WINE_USER") + "\\Temp\n[one][two three]\n");
}


// --folder DIR: the link goes into DIR, any folder, named as the platform
// names it; a DIR that is no folder is code 3 and nothing is made.
TEST_F(LinkRun, FolderNamed) {
    const std::string params = dir_ / "params.txt";
    WriteFile(params, "App\nC:\\a.exe\n");
    std::filesystem::create_directories(dir_ / "Start Menu/Programs/My App");
    ToolOptions options;
    options.cwd = dir_.str();
    if (!WindowsTool()) options.env = {{"HOME", dir_ / "home"}, {"XDG_CONFIG_HOME", "\x01"}};
    for (const std::string& folder : {dir_ / "Start Menu/Programs/My App", dir_ / "Start Menu/Programs/My App/",
                                      std::string("Start Menu/Programs/My App")}) {
        std::filesystem::remove(dir_ / "Start Menu/Programs/My App/App.lnk");
        const ToolResult r = RunTool(LinkExe(), {"--folder", folder, params}, options);
        EXPECT_EQ(r.code, 0) << folder << ": " << r.out;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(LnkTarget(ReadLnk(ReadFile(dir_ / "Start Menu/Programs/My App/App.lnk"))), "C:\\a.exe") << folder;
    }
    EXPECT_TRUE(std::filesystem::is_empty(Desktop())) << "the desktop got a link";
    WriteFile(dir_ / "file", "x");
    for (const std::string& folder : {dir_ / "missing", dir_ / "file", dir_ / "missing/deeper"}) {
        const ToolResult r = RunTool(LinkExe(), {"--folder", folder, params}, options);
        EXPECT_EQ(r.code, 3) << folder;
        EXPECT_EQ(r.out, Lines({"I can't find folder: \"" + folder + "\"."}));
    }
    EXPECT_FALSE(Exists(dir_ / "missing"));
    // A name that makes the path too long ends as on a desktop.
    const std::string longName = std::string(250, 'n');
    WriteFile(dir_ / "long.txt", longName + "\nC:\\a.exe\n");
    const ToolResult tooLong = RunTool(LinkExe(), {"--folder", dir_ / "Start Menu", dir_ / "long.txt"}, options);
    EXPECT_EQ(tooLong.code, 4);
    EXPECT_EQ(tooLong.out, Lines({"I can't create shortcut: \"" + (dir_ / "Start Menu") + (WindowsTool() ? "\\" : "/") +
                                  longName + ".lnk\"."}));
}

// The options' forms, and file names that look like options.
TEST_F(LinkRun, OptionsAndTheirForms) {
    const std::string name = WindowsTool() ? "link" : LINK_PROGRAM_NAME;
    const std::string usage = Lines({"Usage: " + name + " ParameterFile [U]", "       " + name + " --folder DIR ParameterFile",
                                     "       " + name + " --print LinkFile",
                                     "       " + name + " [--quiet] --replace OldString NewString LinkFile..."});
    ToolOptions options;
    options.cwd = dir_.str();
    if (!WindowsTool()) options.env = {{"HOME", dir_ / "home"}, {"XDG_CONFIG_HOME", "\x01"}};
    std::filesystem::create_directories(dir_ / "f");
    WriteFile(dir_ / "p.txt", "App\nC:\\a.exe\n");
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--folder"}, {"--folder", "f"}, {"--folder", "f", "p.txt", "U"}, {"--print"},
             {"--print", "a.lnk", "b.lnk"}, {"--print", "--folder", "f", "p.txt"}, {"--folder", "f", "--folder", "f", "p.txt"},
             {"--replace", "a", "b"}, {"--replace", "", "b", "a.lnk"}, {"--quiet", "p.txt"}, {"--quiet", "--print", "a.lnk"},
             {"--replace", "a", "b", "--folder", "f", "a.lnk"}, {"--print", "--replace", "a", "b", "a.lnk"},
             {"--replace", "a", "b", "--replace", "c", "d", "a.lnk"}, {"--quiet", "--quiet", "--replace", "a", "b", "a.lnk"}}) {
        const ToolResult r = RunTool(LinkExe(), args, options);
        EXPECT_EQ(r.code, 1) << args.size() << " words from " << args[0];
        EXPECT_EQ(r.out, usage);
    }
    // "--" ends the options, and a file named like one is reached after it
    // or as ./--folder.
    WriteFile(dir_ / "--folder", "Dashes\nC:\\d.exe\n");
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"--", "--folder", "U"}, {"./--folder", "U"}}) {
        std::filesystem::remove(Shortcut("Dashes"));
        const ToolResult r = RunTool(LinkExe(), args, options);
        EXPECT_EQ(r.code, 0) << args[0] << ": " << r.out;
        EXPECT_TRUE(Exists(Shortcut("Dashes"))) << args[0];
    }
    EXPECT_EQ(RunTool(LinkExe(), {"--"}, options).out, Lines({"Bad number of parameters."}));
    EXPECT_EQ(RunTool(LinkExe(), {"--folder", "f", "--", "p.txt"}, options).code, 0);
    EXPECT_TRUE(Exists(dir_ / "f/App.lnk"));
}

// For every parameter file P that the program takes: --print of the link
// made from P, fed back to the program, makes the same link, byte for
// byte; on the Windows build the same fields, as the link object reads
// them. The text is the ANSI code page's where each character is one
// byte of it, else UTF-8 with its mark.
TEST_F(LinkRun, PrintedParametersMakeTheSameLink) {
    const std::string umlauts = "\xC3\xA9\xC3\xBC";  // é ü
    const struct {
        const char* name;
        std::string params;
        std::string file;  // the link's name
        bool marked;       // --print writes a byte order mark (POSIX)
    } cases[] = {
        {"FourLines", "Editor\nC:\\Program Files\\Editor\\edit.exe\nC:\\Program Files\\Editor\\edit.ico\nC:\\Users\\Public\n",
         "Editor", false},
        {"EveryKey",
         "Notes\r\nC:\\Windows\\notepad.exe\r\n\r\nC:\\Users\\Public\r\nArguments=/A \"notes.txt\" %1\r\n"
         "Description=The team's notes\r\nIconIndex=-2147483648\r\nShowCommand=minimized\r\nHotKey=Ctrl+Shift+F12\r\n"
         "RunAsAdministrator=yes\r\n",
         "Notes", false},
        {"Maximized", "M\nC:\\m.exe\n\n\nShowCommand=maximized\nHotKey=Alt+1\nIconIndex=7\n", "M", false},
        {"EmptyDescription", "D\nC:\\d.exe\n\n\nDescription=\n", "D", false},
        {"DescriptionAsTheName", "Same\nC:\\s.exe\n\n\nDescription=Same\n", "Same", false},
        {"LongestArguments", "A\nC:\\a.exe\n\n\nArguments=" + std::string(1023, 'a') + "\n", "A", false},
        {"Utf8Mark", "\xEF\xBB\xBF" "Caf" + umlauts + "\nC:\\Donn" + umlauts + "es\\x.exe\n\nC:\\" + umlauts + "\n", "Caf" + umlauts, true},
        {"Utf16", Utf16("Smile \U0001F600\r\nC:\\x.exe\r\n\r\nC:\\w\r\nDescription=\U0001F600 and \u00E9\r\n"), "Smile \U0001F600",
         true},
        {"Utf16BigEndian", Utf16("Big\nC:\\b.exe\n\n\nArguments=\u00FC\n", false), "Big", true},
        {"LongName", Utf16(std::string(90, 'n') + "\u00E9\u00E9\u00E9\nC:\\x.exe\n"), std::string(90, 'n') + "\u00E9\u00E9\u00E9",
         true},
        {"Unc", "Tools\r\n\\\\srv\\pub\\tools\\app.exe\r\n\r\n\\\\srv\\pub\r\n", "Tools", false},
        {"UncShareEndingInASpace", "S\n\\\\srv\\pub \\\n", "S", false},
        {"UncNotAscii", "\xEF\xBB\xBFU\n\\\\srv\\p" + umlauts + "\\" + umlauts + ".exe\n", "U", true},
        {"Variables", "Tool\n%USERPROFILE%\\tool.exe\n%SystemRoot%\\system32\\shell32.dll\n%TEMP%\nIconIndex=4\n", "Tool", false},
        {"Relative", "Rel\nbin\\tool.exe\n", "Rel", false},
        {"Device", "Raw\n\\\\?\\C:\\Tools\\app.exe\n", "Raw", false},
        {"SpacesOnlyName", "   \nC:\\x.exe\n", "   ", false},
        {"EmptyName", "\nC:\\x.exe\n", "", false},
        {"NoTarget", "Nothing\n", "Nothing", false},
        {"CrAtTheEnd", "Cr\nC:\\x.exe\n\nC:\\w\r\r\nArguments=a\rb\r\r\n", "Cr", false},
        {"TabsAndSlashes", "Tab\nC:/Tools/app.exe\n\n\tC:\\w\tx\n", "Tab", false},
        // A folder stays one; a path is the one Windows makes of it.
        {"Folder", "F\nC:\\Tools\\\n", "F", false},
        {"Normalised", "N\nC:\\a\\..\\b\\.\\c.exe\n", "N", false},
        // A mark where a line's text starts, after its spaces, is no text.
        {"MarkAfterSpaces", Utf16(" \uFEFFName\n \uFEFF\uFEFFC:\\x.exe\n"), "Name", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveShortcuts(Desktop());
        ASSERT_EQ(Link(c.params).code, 0);
        const std::string first = Shortcut(c.file);
        ASSERT_TRUE(Exists(first));
        ToolOptions options;
        options.cwd = dir_.str();
        const ToolResult printed = RunTool(LinkExe(), {"--print", first}, options);
        ASSERT_EQ(printed.code, 0) << printed.out;
        if (!WindowsTool()) {
            EXPECT_EQ(printed.out.rfind("\xEF\xBB\xBF", 0) == 0, c.marked) << printed.out;
        }
        const std::string again = dir_ / "again";
        std::filesystem::create_directories(again);
        WriteFile(dir_ / "printed.txt", printed.out);
        const ToolResult made = RunTool(LinkExe(), {"--folder", again, dir_ / "printed.txt"}, options);
        ASSERT_EQ(made.code, 0) << made.out << "\nfrom:\n" << printed.out;
        const std::string second = again + "/" + c.file + ".lnk";
        if (WindowsTool())
            EXPECT_EQ(Dump(second), Dump(first)) << printed.out;
        else
            EXPECT_TRUE(ReadFile(second) == ReadFile(first)) << printed.out;
        std::filesystem::remove_all(again);
    }
}

// What --print would print and the program refuse, or read otherwise, is
// refused (code 5, and nothing but the message): a link whose file name
// is no shortcut's name once its line is read back, or is not UTF-8, as
// this platform names files; a string longer than its line takes.
TEST_F(LinkRun, PrintRefusesWhatDoesNotReadBack) {
    POSIX_ONLY();
    ASSERT_EQ(Link("App\nC:\\x.exe\n").code, 0);
    const std::string good = ReadFile(Shortcut("App"));
    std::filesystem::create_directories(dir_ / "names");
    for (const std::string name : {"CON", "a:b", "com1.txt", "tab\there", " nul ", "caf\xE9", "\xFF\xFE", "x\xC3"}) {
        const std::string path = dir_ / ("names/" + name + ".lnk");
        WriteFile(path, good);
        const ToolResult r = RunTool(LinkExe(), {"--print", path});
        EXPECT_EQ(r.code, 5) << name;
        EXPECT_EQ(r.out, Lines({"Bad shortcut name in \"" + path + "\"."})) << name;
    }
    // Links made part by part, each with the line that would be too long.
    std::vector<std::tuple<const char*, lnk::Link, int>> cases;
    lnk::Link target;
    target.linkInfo = lnk::LocalLinkInfo("C:\\" + std::string(257, 't'));
    cases.emplace_back("a target of 260", target, 2);
    lnk::Link icon;
    icon.iconLocation = lnk::Text("C:\\" + std::string(297, 'i'));
    cases.emplace_back("an icon file of 300", icon, 3);
    lnk::Link arguments;
    arguments.arguments = lnk::Text(std::string(1100, 'a'));
    cases.emplace_back("arguments of 1100", arguments, 5);
    arguments.name = lnk::Text("d");
    cases.emplace_back("arguments of 1100 after a description", arguments, 5);
    // A description that says 300: Windows reads 260, and the icon file
    // from inside it.
    lnk::Link inside;
    inside.flags |= 0x40;
    inside.name.present = true;
    inside.name.count = 300;
    inside.name.data = lnk::Utf16Le(std::string(259, 'd') + "X") + lnk::U16(265) + lnk::Utf16Le(std::string(265, 'i'));
    cases.emplace_back("an icon file of 265 inside a description", inside, 3);
    for (const auto& [what, link, line] : cases) {
        WriteFile(dir_ / "long.lnk", link.Bytes());
        const ToolResult r = RunTool(LinkExe(), {"--print", dir_ / "long.lnk"});
        EXPECT_EQ(r.code, 5) << what;
        EXPECT_EQ(r.out, Lines({"Line " + std::to_string(line) + " of the parameter file for \"" + (dir_ / "long.lnk") +
                                "\" would be too long."}))
            << what;
    }
}

// Whatever --print prints with code 0 reads back whole: for every link
// kept beside the tests and every link made here part by part, as Windows
// writes them or damaged, the text printed makes a link that prints the
// same text again. What a line cannot hold is written as the manual says
// (a line end or a 0x1A in a text as a space), so that the lines after it
// are read as they were printed.
TEST_F(LinkRun, WhatIsPrintedReadsBack) {
    POSIX_ONLY();
    std::vector<std::pair<std::string, std::string>> links;  // the link's name, its bytes
    for (const char* folder : {FIXTURES_DIR "/links", FIXTURES_DIR "/wine-links"})
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == ".lnk") links.emplace_back(entry.path().stem(), ReadFile(entry.path()));
    using namespace lnk;
    const std::string c = "C:\\";
    {
        lnk::Link link;
        link.items = MyComputerItem() + VolumeItem(c) + FileEntry("Youdao", false, true, 8, "Youdao") +
                     FileEntry("\xB2\xA5\xB7\xC5\xC6\xF7.exe", false, false, 8, "播放器.exe");
        link.linkInfo = LocalLinkInfo(c + "Youdao\\\xB2\xA5\xB7\xC5\xC6\xF7.exe");
        link.workingDir = Text(c + "Youdao");
        links.emplace_back("CodePage936", link.Bytes());
        link.items = MyComputerItem() + VolumeItem("Z:\\") + FileEntry("Docs", false, true, 9, "Docs");
        link.linkInfo = NetworkLinkInfo("\\\\server\\share", "Z:", "Docs");
        link.attributes = 0x10;
        links.emplace_back("MappedFolder", link.Bytes());
    }
    {
        lnk::Link link;
        link.linkInfo = LocalLinkInfo(c + "x.exe");
        link.name.present = true;
        link.name.count = 300;
        link.name.data = Utf16Le(std::string(259, 'D') + "X") + U16(4) + Utf16Le(c + "w") + U16(9) +
                         Utf16Le("/c calc.x") + U32(0);
        link.name.data.resize(600, 'P');
        link.workingDir = Text(c + "Real");
        link.arguments = Text("file.pdf");
        links.emplace_back("LongDescription", link.Bytes());
        link.flags = 0;  // the strings in the code page
        link.name = Text(std::string(259, 'd') + "X", false);  // the 260th its end
        link.workingDir = Text("C:\\caf\xE9", false);
        link.arguments = Text(std::string(1023, 'a'), false);
        links.emplace_back("CodePageStrings", link.Bytes());
    }
    {
        // What a line cannot hold, before the keyed lines that follow it.
        lnk::Link link;
        link.linkInfo = LocalLinkInfo(c + "x.exe");
        link.name = Text("a\x1A" "b\nc\r\nd");
        link.arguments = Text("-x\ry\r");
        link.workingDir = Text(c + "w\r");
        link.iconIndex = -3;
        link.hotKey = 0x0645;
        links.emplace_back("LineEnds", link.Bytes());
    }
    {
        lnk::Link link;
        link.flags |= 0x200;
        link.linkInfo = NetworkLinkInfo("\\\\srv\\pub ", "", "");
        link.extra = EnvironmentBlock("\\\\srv\\pub \\");
        links.emplace_back("ShareEndingInASpace", link.Bytes());
        link.flags = 0x180;  // ForceNoLinkInfo
        link.extra.clear();
        link.relativePath = Text("bin\\tool.exe");
        links.emplace_back("ForceNoLinkInfo", link.Bytes());
    }
    std::filesystem::create_directories(dir_ / "links");
    std::filesystem::create_directories(dir_ / "again");
    for (const auto& [name, bytes] : links) {
        const std::string path = dir_ / ("links/" + name + ".lnk");
        WriteFile(path, bytes);
        const ToolResult first = RunTool(LinkExe(), {"--print", path});
        ASSERT_EQ(first.code, 0) << name << ": " << first.out;
        WriteFile(dir_ / "printed.txt", first.out);
        const ToolResult made = RunTool(LinkExe(), {"--folder", dir_ / "again", dir_ / "printed.txt"});
        ASSERT_EQ(made.code, 0) << name << ": " << made.out << "\nfrom:\n" << first.out;
        const ToolResult again = RunTool(LinkExe(), {"--print", dir_ / ("again/" + name + ".lnk")});
        EXPECT_EQ(again.code, 0) << name;
        EXPECT_EQ(again.out, first.out) << name;
        EXPECT_EQ(ReadLnk(ReadFile(dir_ / ("again/" + name + ".lnk"))).error, "") << name;
    }
}

// Under Wine, the link of a UNC target that the POSIX build writes is
// read with its path, by link.exe --print as by the loader of the tests:
// Wine's loader takes it from the relative path beside Windows' own parts.
TEST_F(LinkRun, WineReadsTheUncTargetOfPosixLinks) {
    WINDOWS_ONLY();
    WriteFile(dir_ / "params.txt", "Tools\n\\\\srv\\pub\\tools\\app.exe\n\n\\\\srv\\pub\n");
    ASSERT_EQ(PosixLink().code, 0);
    const std::string link = dir_ / "home/Desktop/Tools.lnk";
    const ToolResult printed = RunTool(LinkExe(), {"--print", link});
    EXPECT_EQ(printed.code, 0) << printed.out;
    EXPECT_EQ(printed.out, Lines({"Tools", "\\\\srv\\pub\\tools\\app.exe", "", "\\\\srv\\pub"}));
    EXPECT_EQ(Dump(link).at("Path"), "\\\\srv\\pub\\tools\\app.exe");
}

// Links that Wine's own shell wrote (the Windows build under Wine), with
// the parameter files that --print gives for them; on the Windows build,
// fed back, they make links of the same fields.
TEST_F(LinkRun, PrintsLinksOfWinesShell) {
    for (const char* name : {"Editor", "Notes", "Letters", "Tools", "Rel"}) {
        const std::string link = FIXTURES_DIR "/wine-links/" + std::string(name) + ".lnk";
        const ToolResult r = RunTool(LinkExe(), {"--print", link});
        ASSERT_EQ(r.code, 0) << name << ": " << r.out;
        if (!WindowsTool()) {
            EXPECT_EQ(r.out, ReadFile(FIXTURES_DIR "/wine-links/" + std::string(name) + ".txt")) << name;
            continue;
        }
        WriteFile(dir_ / "printed.txt", r.out);
        std::filesystem::create_directories(dir_ / "again");
        ASSERT_EQ(RunTool(LinkExe(), {"--folder", dir_ / "again", dir_ / "printed.txt"}).code, 0) << r.out;
        std::string file = r.out.substr(r.out.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0);
        file = file.substr(0, file.find('\r'));
        const auto fields = Dump(link);
        auto again = Dump(dir_ / ("again/" + file + ".lnk"));
        // The new link names the folder it was made in where Wine made a
        // relative target absolute: only its target tells.
        EXPECT_EQ(again, fields) << name << ":\n" << r.out;
    }
}

// --print reads its file once, as a stream: a pipe, /dev/stdin, a process
// substitution and a FIFO give the text the file gives, but for the name
// line, which is the name given (a FIFO of the link's name gives all of
// it). At most a MiB and a byte is read: a pipe of a MiB is a link, one
// byte more is none, and a device that never ends is read no further.
// A closed standard output is code 4.
TEST_F(LinkRun, PrintReadsAnyStreamOnce) {
    POSIX_ONLY();
    // A description of its own, so that every name prints it.
    ASSERT_EQ(Link("App\nC:\\Tools\\app.exe\n\nC:\\w\nArguments=-x\nDescription=Tools\n").code, 0);
    const std::string link = Shortcut("App");
    const ToolResult file = RunTool(LinkExe(), {"--print", link});
    ASSERT_EQ(file.code, 0) << file.out;
    auto afterTheName = [](const std::string& text) { return text.substr(text.find('\n')); };
    std::filesystem::create_directories(dir_ / "fifo");
    ASSERT_EQ(mkfifo((dir_ / "fifo/App.lnk").c_str(), 0600), 0);
    const std::string mib = ReadFile(link) + std::string((1 << 20) - ReadFile(link).size(), '\0');
    WriteFile(dir_ / "mib.lnk", mib);
    const char* runner = std::getenv("TOOL_RUNNER");  // an emulator or valgrind, as for any run
    const struct {
        const char* what;
        std::string script;  // $1 the runner, $2 the program, $3 the link, $4 the FIFO
        int code;
        std::string out;  // the whole text, or after the name line
    } cases[] = {
        {"a pipe", "cat \"$3\" | exec $1 \"$2\" --print /dev/stdin", 0, afterTheName(file.out)},
        {"process substitution", "exec $1 \"$2\" --print <(cat \"$3\")", 0, afterTheName(file.out)},
        {"a FIFO", "cat \"$3\" > \"$4\" & exec $1 \"$2\" --print \"$4\"", 0, file.out},
        {"a pipe of a MiB", "cat \"$5\" | exec $1 \"$2\" --print /dev/stdin", 0, afterTheName(file.out)},
        {"a pipe of a MiB and a byte", "(cat \"$5\"; echo) | exec $1 \"$2\" --print /dev/stdin", 5,
         Lines({"Not a shell link: \"/dev/stdin\"."})},
        {"a device that never ends", "exec $1 \"$2\" --print /dev/zero", 5, Lines({"Not a shell link: \"/dev/zero\"."})},
    };
    for (const auto& c : cases) {
        ToolOptions options;
        options.useRunner = false;
        options.killAfter = std::chrono::seconds(20);  // a FIFO opened twice waits for ever
        const ToolResult r = RunTool("bash", {"-c", c.script, "bash", runner != nullptr ? runner : "", LinkExe(), link,
                                              dir_ / "fifo/App.lnk", dir_ / "mib.lnk"},
                                     options);
        ASSERT_FALSE(r.killed) << c.what << ": it did not end";
        EXPECT_EQ(r.code, c.code) << c.what << ": " << r.out;
        EXPECT_EQ(c.out == file.out || c.code != 0 ? r.out : afterTheName(r.out), c.out) << c.what;
    }
    NATIVE_ONLY("the program cannot start without its emulator");
    ToolOptions closed;
    closed.closed = {1};
    closed.useRunner = false;
    EXPECT_EQ(RunTool(LinkExe(), {"--print", link}, closed).code, 4) << ">&-";
}

// What is no link, or a link whose sizes and offsets do not fit, is code 5
// and prints nothing but the message; what cannot be read is code 2.
TEST_F(LinkRun, PrintRefusesWhatIsNoLink) {
    ASSERT_EQ(Link("App\nC:\\Program Files\\App\\app.exe\nC:\\app.ico\nC:\\w\nArguments=-x\n").code, 0);
    const std::string good = ReadFile(Shortcut("App"));
    ToolOptions options;
    options.cwd = dir_.str();
    std::vector<std::pair<std::string, std::string>> files = {
        {"empty", ""},
        {"text", "App\nC:\\app.exe\n"},
        {"past a MiB", good + std::string((1 << 20) + 1 - good.size(), '\0')},
    };
    // Cut anywhere before its last block's end, on the POSIX reader (Wine's
    // own loader takes some of these as links of fewer parts).
    if (!WindowsTool())
        for (const size_t size : {size_t{20}, size_t{0x4C}, size_t{0x4C + 1}, size_t{0x60}, good.size() / 2, good.size() - 5})
            files.emplace_back("cut to " + std::to_string(size), good.substr(0, size));
    for (const auto& [what, bytes] : files) {
        WriteFile(dir_ / "bad.lnk", bytes);
        const ToolResult r = RunTool(LinkExe(), {"--print", "bad.lnk"}, options);
        EXPECT_EQ(r.code, 5) << what;
        EXPECT_EQ(r.out, Lines({"Not a shell link: \"bad.lnk\"."})) << what;
    }
    for (const std::string& name : {std::string("missing.lnk"), dir_.str()}) {
        const ToolResult r = RunTool(LinkExe(), {"--print", name}, options);
        EXPECT_EQ(r.code, 2) << name;
        EXPECT_EQ(r.out, Lines({"I can't open input file: \"" + name + "\"."}));
    }
    if (!WindowsTool()) {
        ToolOptions full;
        full.stdoutFile = "/dev/full";
        EXPECT_EQ(RunTool(LinkExe(), {"--print", Shortcut("App")}, full).code, 4) << "> /dev/full";
    }
}

}  // namespace
