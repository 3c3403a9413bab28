// The shortcut steps and the desktop choice, over a recording fake of the
// platform calls.
#include <gtest/gtest.h>

#include <algorithm>

#include "desktop.h"
#include "shortcut.h"
#include "support/fake_shell.h"
#include "support/shortcut_params.h"

namespace {

typedef std::vector<std::string> Calls;

class LinkSteps : public testing::Test {
protected:
    void SetUp() override { fakeShell = FakeShell(); }
};

const HRESULT kFailure = static_cast<HRESULT>(0x80070005u);

size_t CountOf(const Calls& calls, const std::string& call) {
    return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
}

// Where the first call of that name is; the end when there is none.
size_t Where(const Calls& calls, const std::string& call) {
    return static_cast<size_t>(std::find(calls.begin(), calls.end(), call) - calls.begin());
}

// The rules of the shell's link steps, whatever the order of the setters:
// COM is initialized first and uninitialized last, once each, on every
// path; the object is asked for once, with the platform's arguments; a
// failure to have it runs nothing else; each setter runs once with its
// field, before the object is asked for its IPersistFile; the path is
// converted before it is saved, and saved only when that worked, once,
// with remember set; each interface is released once, after its last use;
// the result is the first failure of creation or query, else the save's.
void ExpectTheRules(const ShortcutParams& params, const char* linkPath, HRESULT result, const std::string& what) {
    const Calls& calls = fakeShell.calls;
    SCOPED_TRACE(what);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "CoInitialize");
    EXPECT_EQ(calls.back(), "CoUninitialize");
    EXPECT_EQ(CountOf(calls, "CoInitialize"), 1u);
    EXPECT_EQ(CountOf(calls, "CoUninitialize"), 1u);
    EXPECT_EQ(CountOf(calls, "CoCreateInstance"), 1u) << "once, with CLSID_ShellLink, in process, IShellLinkA";
    if (FAILED(fakeShell.createResult)) {
        EXPECT_EQ(calls.size(), 3u) << "a step after a failed creation";
        EXPECT_EQ(result, fakeShell.createResult);
        return;
    }
    const std::string setters[] = {
        std::string("SetPath(") + params.field[kTarget] + ")",
        std::string("SetDescription(") + params.field[kName] + ")",
        std::string("SetWorkingDirectory(") + params.field[kWorkingFolder] + ")",
        std::string("SetIconLocation(") + params.field[kIconFile] + ",0)",
    };
    const size_t query = Where(calls, "QueryInterface(IPersistFile)");
    EXPECT_EQ(CountOf(calls, "QueryInterface(IPersistFile)"), 1u);
    for (const std::string& setter : setters) {
        EXPECT_EQ(CountOf(calls, setter), 1u) << setter;
        EXPECT_LT(Where(calls, setter), query) << setter << " after the query";
    }
    const size_t linkReleased = Where(calls, "Release(IShellLinkA)");
    EXPECT_EQ(CountOf(calls, "Release(IShellLinkA)"), 1u);
    EXPECT_EQ(linkReleased, calls.size() - 2) << "the link is released last, before CoUninitialize";
    const std::string save = std::string("Save(") + linkPath + ",1)";
    if (FAILED(fakeShell.queryResult)) {
        EXPECT_EQ(CountOf(calls, save) + CountOf(calls, "MultiByteToWideChar"), 0u);
        EXPECT_EQ(CountOf(calls, "Release(IPersistFile)"), 0u);
        EXPECT_EQ(result, fakeShell.queryResult);
        return;
    }
    const size_t converted = Where(calls, "MultiByteToWideChar");
    EXPECT_EQ(CountOf(calls, "MultiByteToWideChar"), 1u) << "CP_ACP, no flags, to its NUL, into MAX_PATH + 1";
    EXPECT_GT(converted, query);
    const size_t fileReleased = Where(calls, "Release(IPersistFile)");
    EXPECT_EQ(CountOf(calls, "Release(IPersistFile)"), 1u);
    EXPECT_LT(fileReleased, linkReleased);
    if (fakeShell.conversionFails) {
        EXPECT_EQ(CountOf(calls, save), 0u) << "a path that did not convert was saved";
        EXPECT_TRUE(FAILED(result));
        return;
    }
    EXPECT_EQ(CountOf(calls, save), 1u) << save;
    EXPECT_GT(Where(calls, save), converted);
    EXPECT_LT(Where(calls, save), fileReleased);
    EXPECT_EQ(result, fakeShell.saveResult);
}

TEST_F(LinkSteps, EveryPathKeepsTheRules) {
    struct Scenario {
        const char* what;
        HRESULT create, query, save;
        bool conversionFails;
    } scenarios[] = {
        {"saved", S_OK, S_OK, S_OK, false},
        {"saved with S_FALSE", S_OK, S_OK, S_FALSE, false},
        {"the save fails", S_OK, S_OK, kFailure, false},
        {"the path does not convert", S_OK, S_OK, S_OK, true},
        {"no IPersistFile", S_OK, E_NOINTERFACE, S_OK, false},
        {"no link object", static_cast<HRESULT>(0x80040154u), S_OK, S_OK, false},
    };
    const ShortcutParams filled = MakeParams("App", "C:\\app.exe", "C:\\app.ico", "C:\\work");
    const ShortcutParams empty = MakeParams("", "", "", "");
    for (const Scenario& s : scenarios) {
        for (const ShortcutParams* params : {&filled, &empty}) {
            fakeShell = FakeShell();
            fakeShell.createResult = s.create;
            fakeShell.queryResult = s.query;
            fakeShell.saveResult = s.save;
            fakeShell.conversionFails = s.conversionFails;
            const char* path = params == &filled ? "/d/App.lnk" : "/d/.lnk";
            const HRESULT result = CreateShortcut(*params, path);
            ExpectTheRules(*params, path, result, std::string(s.what) + (params == &empty ? ", empty fields" : ""));
        }
    }
}

TEST(DesktopChoice, SecondArgumentBeginningWithUPicksTheUser) {
    for (const char* user : {"user", "Users", "u", "U"}) EXPECT_TRUE(WantsUserDesktop(user)) << user;
    for (const char* shared : {"all", "x", "", " u"}) EXPECT_FALSE(WantsUserDesktop(shared)) << shared;
    EXPECT_FALSE(WantsUserDesktop(nullptr));
}

TEST_F(LinkSteps, SharedDesktopIsAskedFirst) {
    char folder[MAX_PATH + 1];
    EXPECT_EQ(FindDesktopFolder(false, folder), S_OK);
    EXPECT_STREQ(folder, "/shared/Desktop");
    EXPECT_EQ(fakeShell.calls, Calls{"SHGetFolderPathA(common)"});
}

TEST_F(LinkSteps, UserDesktopIsTheFallback) {
    struct {
        bool user;
        HRESULT common, userResult;
        Calls calls;
        bool found;
    } cases[] = {
        {false, kFailure, S_OK, {"SHGetFolderPathA(common)", "SHGetFolderPathA(user)"}, true},
        {false, kFailure, kFailure, {"SHGetFolderPathA(common)", "SHGetFolderPathA(user)"}, false},
        {false, S_FALSE, S_OK, {"SHGetFolderPathA(common)"}, true},  // a success all the same
        {true, S_OK, S_OK, {"SHGetFolderPathA(user)"}, true},
        {true, S_OK, kFailure, {"SHGetFolderPathA(user)"}, false},
    };
    for (const auto& c : cases) {
        fakeShell = FakeShell();
        fakeShell.commonResult = c.common;
        fakeShell.userResult = c.userResult;
        char folder[MAX_PATH + 1];
        EXPECT_EQ(SUCCEEDED(FindDesktopFolder(c.user, folder)), c.found);
        EXPECT_EQ(fakeShell.calls, c.calls);
    }
}

}  // namespace
