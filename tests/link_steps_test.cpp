// The shortcut steps and the desktop choice, over a recording fake of the
// platform calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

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
// path; the object is asked for once, with the platform's arguments and
// the interface of the text (IShellLinkA for ANSI, IShellLinkW for
// Unicode); a failure to have it runs nothing else; each setter of a
// field runs once with its field (the description the name unless given,
// the icon index 0 unless given), then the setter of each key given, once,
// and of no other; a key's failing setter runs nothing after it but the
// releases; then the object is asked for its IPersistFile; the path is
// converted from the text's code page before it is saved, and saved only
// when that worked, once, with remember set; each interface is released
// once, after its last use; the result is the first failure of creation,
// a key or the query, else the save's.
void ExpectTheRules(const ShortcutParams& params, const char* linkPath, HRESULT result, const std::string& what) {
    const Calls& calls = fakeShell.calls;
    SCOPED_TRACE(what);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "CoInitialize");
    EXPECT_EQ(calls.back(), "CoUninitialize");
    EXPECT_EQ(CountOf(calls, "CoInitialize"), 1u);
    EXPECT_EQ(CountOf(calls, "CoUninitialize"), 1u);
    const std::string create = params.unicode ? "CoCreateInstance(IShellLinkW)" : "CoCreateInstance";
    EXPECT_EQ(CountOf(calls, create), 1u) << "once, with CLSID_ShellLink, in process, the text's interface";
    if (FAILED(fakeShell.createResult)) {
        EXPECT_EQ(calls.size(), 3u) << "a step after a failed creation";
        EXPECT_EQ(result, fakeShell.createResult);
        return;
    }
    const std::string description = Given(params, kDescription) ? params.description : params.field[kName];
    const std::string setters[] = {
        std::string("SetPath(") + params.field[kTarget] + ")",
        "SetDescription(" + description + ")",
        std::string("SetWorkingDirectory(") + params.field[kWorkingFolder] + ")",
        std::string("SetIconLocation(") + params.field[kIconFile] + "," + std::to_string(params.iconIndex) + ")",
    };
    size_t last = 0;
    for (const std::string& setter : setters) {
        EXPECT_EQ(CountOf(calls, setter), 1u) << setter;
        last = std::max(last, Where(calls, setter));
    }
    // The keys' setters, in their order, after the fields'.
    Calls keys;
    if (Given(params, kArguments)) keys.push_back(std::string("SetArguments(") + params.arguments + ")");
    if (Given(params, kShowCommand)) keys.push_back("SetShowCmd(" + std::to_string(params.showCommand) + ")");
    if (Given(params, kHotKey)) keys.push_back("SetHotkey(" + std::to_string(params.hotKey) + ")");
    if (Given(params, kRunAsAdministrator) && params.runAsAdministrator)
        keys.insert(keys.end(), {"QueryInterface(IShellLinkDataList)", "GetFlags",
                                 "SetFlags(" + std::to_string(0x80 | 0x2000) + ")", "Release(IShellLinkDataList)"});
    for (const char* setter : {"SetArguments(", "SetShowCmd(", "SetHotkey(", "SetFlags("}) {
        const size_t given = static_cast<size_t>(std::count_if(keys.begin(), keys.end(), [setter](const std::string& k) {
            return k.rfind(setter, 0) == 0;
        }));
        const size_t called = static_cast<size_t>(std::count_if(calls.begin(), calls.end(), [setter](const std::string& c) {
            return c.rfind(setter, 0) == 0;
        }));
        EXPECT_EQ(called, FAILED(fakeShell.setterResult) ? std::min<size_t>(given, called) : given) << setter;
    }
    size_t at = last;
    for (const std::string& key : keys) {
        const size_t where = Where(calls, key);
        if (where == calls.size()) {
            EXPECT_TRUE(FAILED(fakeShell.setterResult)) << key << " was not called";
            break;
        }
        EXPECT_GT(where, at) << key << " out of order";
        at = where;
    }
    const std::string linkRelease = params.unicode ? "Release(IShellLinkW)" : "Release(IShellLinkA)";
    const size_t linkReleased = Where(calls, linkRelease);
    EXPECT_EQ(CountOf(calls, linkRelease), 1u);
    EXPECT_EQ(linkReleased, calls.size() - 2) << "the link is released last, before CoUninitialize";
    const std::string query = "QueryInterface(IPersistFile)";
    if (!keys.empty() && FAILED(fakeShell.setterResult)) {
        EXPECT_EQ(CountOf(calls, query), 0u) << "asked for IPersistFile after a key failed";
        EXPECT_EQ(result, fakeShell.setterResult);
        return;
    }
    EXPECT_EQ(CountOf(calls, query), 1u);
    EXPECT_GT(Where(calls, query), at) << "a setter after the query";
    const std::string save = std::string("Save(") + linkPath + ",1)";
    if (FAILED(fakeShell.queryResult)) {
        EXPECT_EQ(CountOf(calls, save) + CountOf(calls, "MultiByteToWideChar"), 0u);
        EXPECT_EQ(CountOf(calls, "Release(IPersistFile)"), 0u);
        EXPECT_EQ(result, fakeShell.queryResult);
        return;
    }
    const std::string conversion = params.unicode ? "MultiByteToWideChar(CP_UTF8)" : "MultiByteToWideChar";
    const size_t converted = Where(calls, conversion);
    EXPECT_EQ(CountOf(calls, conversion), 1u) << "the text's code page, no flags, to its NUL, into MAX_PATH + 1";
    EXPECT_GT(converted, Where(calls, query));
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

// Every key given, as the parameter file would give them.
ShortcutParams WithEveryKey(ShortcutParams params) {
    std::strcpy(params.arguments, "-x \"a b\"");
    std::strcpy(params.description, "Comment");
    params.iconIndex = -3;
    params.showCommand = SW_SHOWMAXIMIZED;
    params.hotKey = 0x0645;
    params.runAsAdministrator = true;
    params.keys = (1u << kKeyCount) - 1;
    return params;
}

TEST_F(LinkSteps, EveryPathKeepsTheRules) {
    struct Scenario {
        const char* what;
        HRESULT create, query, save, setter;
        bool conversionFails;
    } scenarios[] = {
        {"saved", S_OK, S_OK, S_OK, S_OK, false},
        {"saved with S_FALSE", S_OK, S_OK, S_FALSE, S_OK, false},
        {"the save fails", S_OK, S_OK, kFailure, S_OK, false},
        {"the path does not convert", S_OK, S_OK, S_OK, S_OK, true},
        {"no IPersistFile", S_OK, E_NOINTERFACE, S_OK, S_OK, false},
        {"no link object", static_cast<HRESULT>(0x80040154u), S_OK, S_OK, S_OK, false},
        {"a key's setter fails", S_OK, S_OK, S_OK, E_INVALIDARG, false},
    };
    const ShortcutParams filled = MakeParams("App", "C:\\app.exe", "C:\\app.ico", "C:\\work");
    ShortcutParams unicode = filled;
    unicode.unicode = true;
    ShortcutParams runAsOnly = filled;
    runAsOnly.runAsAdministrator = true;
    runAsOnly.keys = 1u << kRunAsAdministrator;
    ShortcutParams runAsNo = filled;
    runAsNo.keys = 1u << kRunAsAdministrator;
    const struct {
        const char* what;
        ShortcutParams params;
        const char* path;
    } inputs[] = {
        {"", filled, "/d/App.lnk"},
        {", empty fields", MakeParams("", "", "", ""), "/d/.lnk"},
        {", every key", WithEveryKey(filled), "/d/App.lnk"},
        {", Unicode text", unicode, "/d/App.lnk"},
        {", Unicode text and every key", WithEveryKey(unicode), "/d/App.lnk"},
        {", run as administrator alone", runAsOnly, "/d/App.lnk"},
        {", run as administrator no", runAsNo, "/d/App.lnk"},
    };
    for (const Scenario& s : scenarios) {
        for (const auto& input : inputs) {
            fakeShell = FakeShell();
            fakeShell.createResult = s.create;
            fakeShell.queryResult = s.query;
            fakeShell.saveResult = s.save;
            fakeShell.setterResult = s.setter;
            fakeShell.conversionFails = s.conversionFails;
            const HRESULT result = CreateShortcut(input.params, input.path);
            ExpectTheRules(input.params, input.path, result, std::string(s.what) + input.what);
        }
    }
}

TEST(DesktopChoice, SecondArgumentBeginningWithUPicksTheUser) {
    for (const char* user : {"user", "Users", "u", "U"}) EXPECT_TRUE(WantsUserDesktop(user)) << user;
    for (const char* shared : {"all", "x", "", " u"}) EXPECT_FALSE(WantsUserDesktop(shared)) << shared;
    EXPECT_FALSE(WantsUserDesktop(nullptr));
}

TEST_F(LinkSteps, SharedDesktopIsAskedFirst) {
    char folder[kPathBytes];
    EXPECT_EQ(FindDesktopFolder(false, false, folder), S_OK);
    EXPECT_STREQ(folder, "/shared/Desktop");
    EXPECT_EQ(fakeShell.calls, Calls{"SHGetFolderPathA(common)"});
    fakeShell = FakeShell();
    EXPECT_EQ(FindDesktopFolder(false, true, folder), S_OK);
    EXPECT_STREQ(folder, "/shared/Desktop");
    EXPECT_EQ(fakeShell.calls, Calls{"SHGetFolderPathW(common)"});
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
        for (const bool unicode : {false, true}) {
            fakeShell = FakeShell();
            fakeShell.commonResult = c.common;
            fakeShell.userResult = c.userResult;
            char folder[kPathBytes];
            EXPECT_EQ(SUCCEEDED(FindDesktopFolder(c.user, unicode, folder)), c.found);
            Calls calls = c.calls;
            if (unicode)
                for (std::string& call : calls) call.replace(call.find("PathA"), 5, "PathW");
            EXPECT_EQ(fakeShell.calls, calls);
        }
    }
}

}  // namespace
