// The shortcut steps and the desktop choice, over a recording fake of the
// platform calls.
#include <gtest/gtest.h>

#include <algorithm>

#include "desktop.h"
#include "shortcut.h"
#include "support/fake_shell.h"

namespace {

typedef std::vector<std::string> Calls;

class LinkSteps : public testing::Test {
protected:
    void SetUp() override { fakeShell = FakeShell(); }
};

const HRESULT kFailure = static_cast<HRESULT>(0x80070005u);

TEST_F(LinkSteps, CreateShortcutRunsEveryStepInOrder) {
    const HRESULT result = CreateShortcut("C:\\app.exe", "/d/App.lnk", "App", "C:\\app.ico",
                                          "C:\\work");
    EXPECT_EQ(result, S_OK);
    EXPECT_EQ(fakeShell.calls,
              (Calls{"CoInitialize", "CoCreateInstance", "SetPath(C:\\app.exe)",
                     "SetDescription(App)", "SetWorkingDirectory(C:\\work)",
                     "SetIconLocation(C:\\app.ico,0)", "QueryInterface(IPersistFile)",
                     "MultiByteToWideChar", "Save(/d/App.lnk,1)", "Release(IPersistFile)",
                     "Release(IShellLinkA)", "CoUninitialize"}));
}

TEST_F(LinkSteps, EmptyFieldsStillRunEveryStep) {
    CreateShortcut("", "/d/.lnk", "", "", "");
    EXPECT_EQ(fakeShell.calls,
              (Calls{"CoInitialize", "CoCreateInstance", "SetPath()", "SetDescription()",
                     "SetWorkingDirectory()", "SetIconLocation(,0)",
                     "QueryInterface(IPersistFile)", "MultiByteToWideChar", "Save(/d/.lnk,1)",
                     "Release(IPersistFile)", "Release(IShellLinkA)", "CoUninitialize"}));
}

TEST_F(LinkSteps, FailedCreationRunsNoSetterButUninitializes) {
    fakeShell.createResult = static_cast<HRESULT>(0x80040154u);
    EXPECT_EQ(CreateShortcut("t", "/d/x.lnk", "x", "", ""), fakeShell.createResult);
    EXPECT_EQ(fakeShell.calls, (Calls{"CoInitialize", "CoCreateInstance", "CoUninitialize"}));
}

TEST_F(LinkSteps, FailedQuerySkipsTheSave) {
    fakeShell.queryResult = E_NOINTERFACE;
    EXPECT_EQ(CreateShortcut("t", "/d/x.lnk", "x", "", ""), E_NOINTERFACE);
    EXPECT_EQ(fakeShell.calls,
              (Calls{"CoInitialize", "CoCreateInstance", "SetPath(t)", "SetDescription(x)",
                     "SetWorkingDirectory()", "SetIconLocation(,0)",
                     "QueryInterface(IPersistFile)", "Release(IShellLinkA)", "CoUninitialize"}));
}

TEST_F(LinkSteps, ResultIsTheSaveResult) {
    for (const HRESULT save : {kFailure, S_FALSE}) {
        fakeShell = FakeShell();
        fakeShell.saveResult = save;
        EXPECT_EQ(CreateShortcut("t", "/d/x.lnk", "x", "", ""), save);
        EXPECT_EQ(fakeShell.calls.back(), "CoUninitialize");
    }
}

// A path that does not convert whole would reach Save without its
// terminator.
TEST_F(LinkSteps, FailedConversionIsNotSaved) {
    fakeShell.conversionFails = true;
    EXPECT_TRUE(FAILED(CreateShortcut("t", "/d/x.lnk", "x", "", "")));
    const Calls& calls = fakeShell.calls;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Save(/d/x.lnk,1)"), 0);
    EXPECT_EQ(calls.back(), "CoUninitialize");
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
