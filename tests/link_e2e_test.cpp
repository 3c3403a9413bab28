// link run as a program, each test with a HOME of its own, its shortcuts
// read back by the reader of the tests and by lnkinfo, an independent one.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <map>
#include <sstream>

#include "support/code_page_1252.h"
#include "support/lnk_reader.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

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
        if (entry.path().extension() == ".lnk") std::filesystem::remove(entry.path(), ignored);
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
                     {{"Local path", "\\\\srv\\pub\\tools\\app.exe"},
                      {"Network path", "\\\\srv\\pub\\tools\\app.exe"},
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
    }
    const ToolResult version = RunTool(LinkExe(), {"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, Lines({name + " " + PROJECT_VERSION_TEXT}));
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
        const std::string signal = std::to_string(c.number);  // strace knows no RTMIN by name
        std::vector<std::string> args = {"-qq", "-o", "/dev/null", "-e", std::string("trace=") + c.call,
                                         "-e", std::string("inject=") + c.call + ":signal=" + signal + ":when=1",
                                         LinkExe(), dir_ / "params.txt", "U"};
        if (c.nohup) args.insert(args.begin(), "strace");
        const ToolResult r = RunTool(c.nohup ? "nohup" : "strace", args, options);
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
    if (!PermissionsApply(LinkExe())) GTEST_SKIP() << "nobody cannot run " << LinkExe();
    WriteFile(Shortcut("App"), "old link");
    std::filesystem::permissions(Desktop(), std::filesystem::perms(0555));
    WriteFile(dir_ / "params.txt", "App\nC:\\new.exe\n");
    ToolOptions options;
    options.asNobody = true;
    options.env = {{"HOME", dir_ / "home"}, {"XDG_CONFIG_HOME", "\x01"}};
    const ToolResult r = RunTool(LinkExe(), {dir_ / "params.txt", "U"}, options);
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
    if (!PermissionsApply(LinkExe())) GTEST_SKIP() << "nobody cannot run " << LinkExe();
    WriteFile(dir_ / "secret.txt", "App\nC:\\x.exe\n");
    std::filesystem::permissions(dir_ / "secret.txt", std::filesystem::perms::none);
    ToolOptions options;
    options.asNobody = true;
    options.env = {{"HOME", dir_ / "home"}};
    const ToolResult r = RunTool(LinkExe(), {dir_ / "secret.txt"}, options);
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

// The fields of a case as the shell's IShellLinkA should report them.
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
    fields.erase("IconIndex");
    return fields;
}

// The links the POSIX build writes, loaded by the shell's own link object.
class WineReadsPosixLinks : public LinkRun, public testing::WithParamInterface<ShortcutCase> {};

TEST_P(WineReadsPosixLinks, ExactlyAsSet) {
    WINDOWS_ONLY();
    const ShortcutCase& c = GetParam();
    WriteFile(dir_ / "params.txt", c.params);
    std::filesystem::create_directories(dir_ / "home/Desktop");
    ToolOptions posix;
    posix.useRunner = false;
    posix.env = {{"HOME", dir_ / "home"}, {"XDG_CONFIG_HOME", "\x01"}};
    ASSERT_EQ(RunTool(LINK_NATIVE_EXE, {dir_ / "params.txt", "U"}, posix).code, 0);
    const std::string ours = dir_ / ("home/Desktop/" + c.file + ".lnk");

    std::map<std::string, std::string> expected = ShellFields(c);
    for (auto& entry : expected) entry.second = InCp1252(entry.second);
    EXPECT_EQ(Dump(ours), expected);

    // lnkinfo reads Wine's own link for the same fields as ours.
    if (!RequireLnkInfo()) GTEST_SKIP() << "lnkinfo not installed (Debian package liblnk-utils)";
    ASSERT_EQ(Link(InCp1252(c.params)).code, 0);
    const auto wine = LnkInfo(Shortcut(c.file));
    const auto posixFields = LnkInfo(ours);
    for (const char* key : {"Local path", "Description", "Working directory", "Icon location"}) {
        // Wine's shell makes a relative target absolute; ours keeps it as
        // given, as a RELATIVE_PATH.
        if (std::string(key) == "Local path" && posixFields.count("Relative path") != 0) continue;
        auto value = [key](const std::map<std::string, std::string>& f) {
            const auto found = f.find(key);
            return found != f.end() ? found->second : std::string();  // left out: empty
        };
        EXPECT_EQ(value(posixFields), value(wine)) << key;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WineReadsPosixLinks, testing::ValuesIn(kShortcutCases), CaseName);

}  // namespace
