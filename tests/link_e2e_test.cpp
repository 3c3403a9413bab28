// link run as a program, each test with a HOME of its own, its shortcuts
// read back by the reader of the tests and by lnkinfo, an independent one.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "support/lnk_reader.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace {

std::string LinkExe() { return ToolPath("LINK_EXE", LINK_NATIVE_EXE); }

class LinkRun : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir_ / "home/Desktop");
        WriteFile(dir_ / "home/.config/keep", "");
    }
    std::string Desktop() const { return dir_ / "home/Desktop"; }
    std::string Shortcut(const std::string& name) const { return Desktop() + "/" + name + ".lnk"; }

    ToolResult Link(const std::string& params, std::vector<std::string> args = {},
                    std::map<std::string, std::string> env = {}) {
        WriteFile(dir_ / "params.txt", params);
        args.insert(args.begin(), dir_ / "params.txt");
        ToolOptions options;
        options.env = {{"HOME", dir_ / "home"}, {"XDG_CONFIG_HOME", "\x01"}};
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

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkShortcuts,
    testing::Values(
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
                     {{"Local path", "C:\\x.exe"}, {"Description", "   "}}}),
    [](const testing::TestParamInfo<ShortcutCase>& info) { return std::string(info.param.name); });

TEST_F(LinkRun, ReplacesAnExistingShortcut) {
    WriteFile(Shortcut("App"), std::string(3000, 'x'));
    ASSERT_EQ(Link("App\nC:\\new.exe\n").code, 0);
    EXPECT_EQ(LnkTarget(ReadLnk(ReadFile(Shortcut("App")))), "C:\\new.exe");
}

// POSIX has no shared desktop: every choice ends on the user's.
TEST_F(LinkRun, EveryChoiceEndsOnTheUsersDesktop) {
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

TEST_F(LinkRun, NameWithASeparatorIsRefused) {
    for (const char* name : {"../escape", "sub\\x", "/tmp/x"}) {
        const ToolResult r = Link(std::string(name) + "\nC:\\x.exe\n");
        EXPECT_EQ(r.code, 5) << name;
        EXPECT_EQ(r.out, Lines({"Bad shortcut name in \"" + (dir_ / "params.txt") + "\"."}));
    }
    EXPECT_TRUE(std::filesystem::is_empty(Desktop()));
    EXPECT_FALSE(Exists(dir_ / "home/escape.lnk"));
}

TEST_F(LinkRun, NoDesktopFolderIsCodeThree) {
    const ToolResult r = Link("App\nC:\\x.exe\n", {"U"}, {{"HOME", "\x01"}});
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.out, "");
}

TEST_F(LinkRun, MissingDesktopFolderIsCodeFour) {
    std::filesystem::remove(Desktop());
    const ToolResult r = Link("App\nC:\\x.exe\n");
    EXPECT_EQ(r.code, 4);
    EXPECT_EQ(r.out, Lines({"I can't create shortcut: \"" + Shortcut("App") + "\"."}));
}

// The whole path must fit 260 characters; it is never cut short.
TEST_F(LinkRun, PathLongerThan260IsCodeFour) {
    const std::string desktop = Desktop();
    const size_t room = 260 - desktop.size() - 1 - 4;  // what the name may take
    EXPECT_EQ(Link(std::string(room, 'n') + "\n").code, 0);
    EXPECT_TRUE(Exists(Shortcut(std::string(room, 'n'))));
    const std::string name(room + 1, 'm');
    const ToolResult r = Link(name + "\n");
    EXPECT_EQ(r.code, 4);
    EXPECT_EQ(r.out, Lines({"I can't create shortcut: \"" + Shortcut(name) + "\"."}));
    EXPECT_FALSE(Exists(Shortcut(name)));
}

}  // namespace
