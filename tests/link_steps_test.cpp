// The shortcut steps and the desktop choice, over a recording fake of the
// platform calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "desktop.h"
#include "print.h"
#include "shortcut.h"
#include "support/fake_shell.h"
#include "support/shortcut_params.h"
#include "support/temp_dir.h"

namespace {

typedef std::vector<std::string> Calls;

class LinkSteps : public testing::Test {
protected:
    void SetUp() override { fakeShell = FakeShell(); }
};

const HRESULT kFailure = static_cast<HRESULT>(0x80070005u);

// Where the first call of that name, or beginning so, is; the end when
// there is none.
size_t Where(const Calls& calls, const std::string& call, bool prefix = false) {
    for (size_t i = 0; i < calls.size(); ++i)
        if (prefix ? calls[i].rfind(call, 0) == 0 : calls[i] == call) return i;
    return calls.size();
}

// The calls of a run that fails at a step, from those of one that saves:
// the calls up to that step and with it, then the releases of what was
// had, and CoUninitialize last. Where the run makes no such call, its
// calls are those of the saved run.
Calls FailingAt(const Calls& saved, const std::string& step, bool prefix, const Calls& releases) {
    const size_t at = Where(saved, step, prefix);
    if (at == saved.size()) return saved;
    Calls calls(saved.begin(), saved.begin() + static_cast<long>(at) + 1);
    calls.insert(calls.end(), releases.begin(), releases.end());
    calls.push_back("CoUninitialize");
    return calls;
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

// The calls of a link that is saved, step by step: COM first and last,
// the object of the text's interface (IShellLinkA for ANSI, IShellLinkW
// for Unicode), the fields' setters in their order (the description the
// name unless given, the icon index 0 unless given), the setters of the
// keys given, the IPersistFile, the path converted from the text's code
// page and saved with remember set, and each interface released after its
// last use.
Calls Saved(const char* link, const Calls& setters, const char* conversion, const char* save) {
    Calls calls = {"CoInitialize", std::string("CoCreateInstance") + (std::string(link) == "IShellLinkW" ? "(IShellLinkW)" : "")};
    calls.insert(calls.end(), setters.begin(), setters.end());
    calls.insert(calls.end(), {"QueryInterface(IPersistFile)", conversion, save, "Release(IPersistFile)",
                               std::string("Release(") + link + ")", "CoUninitialize"});
    return calls;
}

TEST_F(LinkSteps, EveryPathKeepsTheRules) {
    const ShortcutParams filled = MakeParams("App", "C:\\app.exe", "C:\\app.ico", "C:\\work");
    ShortcutParams unicode = filled;
    unicode.unicode = true;
    ShortcutParams runAsOnly = filled;
    runAsOnly.runAsAdministrator = true;
    runAsOnly.keys = 1u << kRunAsAdministrator;
    ShortcutParams runAsNo = filled;
    runAsNo.keys = 1u << kRunAsAdministrator;
    const Calls fields = {"SetPath(C:\\app.exe)", "SetDescription(App)", "SetWorkingDirectory(C:\\work)",
                          "SetIconLocation(C:\\app.ico,0)"};
    const Calls everyKey = {"SetPath(C:\\app.exe)",
                            "SetDescription(Comment)",
                            "SetWorkingDirectory(C:\\work)",
                            "SetIconLocation(C:\\app.ico,-3)",
                            "SetArguments(-x \"a b\")",
                            "SetShowCmd(3)",
                            "SetHotkey(1605)",
                            "QueryInterface(IShellLinkDataList)",
                            "GetFlags",
                            "SetFlags(8320)",  // Unicode strings and RunAsUser
                            "Release(IShellLinkDataList)"};
    Calls runAs = fields;
    runAs.insert(runAs.end(), {"QueryInterface(IShellLinkDataList)", "GetFlags", "SetFlags(8320)",
                               "Release(IShellLinkDataList)"});
    const char* ansi = "MultiByteToWideChar";
    const char* utf8 = "MultiByteToWideChar(CP_UTF8)";
    // Each with the calls of its saved link and the first key's setter,
    // where a key is given, which fails in the scenario of a failing key.
    const struct {
        const char* what;
        ShortcutParams params;
        const char* path;
        Calls saved;
        std::string firstKey;
    } inputs[] = {
        {"", filled, "/d/App.lnk", Saved("IShellLinkA", fields, ansi, "Save(/d/App.lnk,1)"), ""},
        {", empty fields", MakeParams("", "", "", ""), "/d/.lnk",
         Saved("IShellLinkA", {"SetPath()", "SetDescription()", "SetWorkingDirectory()", "SetIconLocation(,0)"}, ansi,
               "Save(/d/.lnk,1)"),
         ""},
        {", every key", WithEveryKey(filled), "/d/App.lnk", Saved("IShellLinkA", everyKey, ansi, "Save(/d/App.lnk,1)"),
         "SetArguments"},
        {", Unicode text", unicode, "/d/App.lnk", Saved("IShellLinkW", fields, utf8, "Save(/d/App.lnk,1)"), ""},
        {", Unicode text and every key", WithEveryKey(unicode), "/d/App.lnk",
         Saved("IShellLinkW", everyKey, utf8, "Save(/d/App.lnk,1)"), "SetArguments"},
        {", run as administrator alone", runAsOnly, "/d/App.lnk", Saved("IShellLinkA", runAs, ansi, "Save(/d/App.lnk,1)"),
         "SetFlags"},
        {", run as administrator no", runAsNo, "/d/App.lnk", Saved("IShellLinkA", fields, ansi, "Save(/d/App.lnk,1)"),
         ""},
    };
    const HRESULT kNotRegistered = static_cast<HRESULT>(0x80040154u);
    for (const auto& input : inputs) {
        const std::string link = input.params.unicode ? "Release(IShellLinkW)" : "Release(IShellLinkA)";
        const bool keys = !input.firstKey.empty();
        const Calls keyReleases =
            input.firstKey == "SetFlags" ? Calls{"Release(IShellLinkDataList)", link} : Calls{link};
        const struct {
            const char* what;
            HRESULT create, query, save, setter;
            bool conversionFails;
            Calls calls;
            HRESULT result;  // S_FALSE here: any failure
        } scenarios[] = {
            {"saved", S_OK, S_OK, S_OK, S_OK, false, input.saved, S_OK},
            {"saved with S_FALSE", S_OK, S_OK, S_FALSE, S_OK, false, input.saved, S_FALSE},
            {"the save fails", S_OK, S_OK, kFailure, S_OK, false, input.saved, kFailure},
            {"the path does not convert", S_OK, S_OK, S_OK, S_OK, true,
             FailingAt(input.saved, "MultiByteToWideChar", true, {"Release(IPersistFile)", link}), S_FALSE},
            {"no IPersistFile", S_OK, E_NOINTERFACE, S_OK, S_OK, false,
             FailingAt(input.saved, "QueryInterface(IPersistFile)", false, {link}), E_NOINTERFACE},
            {"no link object", kNotRegistered, S_OK, S_OK, S_OK, false,
             FailingAt(input.saved, "CoCreateInstance", true, {}), kNotRegistered},
            {"a key's setter fails", S_OK, S_OK, S_OK, E_INVALIDARG, false,
             keys ? FailingAt(input.saved, input.firstKey, true, keyReleases) : input.saved, keys ? E_INVALIDARG : S_OK},
        };
        for (const auto& s : scenarios) {
            fakeShell = FakeShell();
            fakeShell.createResult = s.create;
            fakeShell.queryResult = s.query;
            fakeShell.saveResult = s.save;
            fakeShell.setterResult = s.setter;
            fakeShell.conversionFails = s.conversionFails;
            const HRESULT result = CreateShortcut(input.params, input.path, input.params.unicode);
            const std::string what = std::string(s.what) + input.what;
            EXPECT_EQ(fakeShell.calls, s.calls) << what;
            if (s.result == S_FALSE && s.save != S_FALSE)
                EXPECT_TRUE(FAILED(result)) << what;
            else
                EXPECT_EQ(result, s.result) << what;
        }
    }
}

std::string Narrow(const WCHAR* text) {
    std::string narrow;
    for (; *text != 0; ++text) narrow += static_cast<char>(*text);
    return narrow;
}

// --print reads a link through the link object, as the Windows build
// does: the wide interface, a file on a disk loaded by its name, read
// only, anything else read once and loaded from a stream over its bytes;
// the getters with the path as stored, the data list for the flags and
// the blocks; each interface released, and COM last. A file the object
// cannot load reads as no link.
TEST_F(LinkSteps, ReadingALinkBack) {
    TempDir dir;
    const std::string path = dir / "a.lnk";
    WriteFile(path, "bytes the fake does not read");
    fakeShell.loaded.target = "C:\\x.exe";
    fakeShell.loaded.description = "Desc";
    fakeShell.loaded.workingDirectory = "C:\\w";
    fakeShell.loaded.arguments = "-a";
    fakeShell.loaded.iconLocation = "C:\\x.ico";
    fakeShell.loaded.iconIndex = -3;
    fakeShell.loaded.showCommand = SW_SHOWMAXIMIZED;
    fakeShell.loaded.hotKey = 0x0645;
    fakeShell.loaded.flags = SLDF_HAS_EXP_SZ | SLDF_HAS_EXP_ICON_SZ | SLDF_RUNAS_USER;
    fakeShell.loaded.targetBlock = "%T%\\x.exe";
    fakeShell.loaded.iconBlock = "%I%\\x.ico";
    static ShortcutProperties properties;
    ASSERT_EQ(ReadShortcut(path.c_str(), &properties), kLinkRead);
    EXPECT_EQ(fakeShell.calls,
              (Calls{"GetFileAttributesExW(" + path + ")", "CoInitialize", "CoCreateInstance(IShellLinkW)",
                     "QueryInterface(IPersistFile)", "Load(" + path + ",0)", "Release(IPersistFile)", "GetPath(raw)",
                     "GetDescription",
                     "GetWorkingDirectory", "GetArguments", "GetIconLocation", "GetShowCmd", "GetHotkey",
                     "QueryInterface(IShellLinkDataList)", "GetFlags", "CopyDataBlock(target)", "LocalFree",
                     "CopyDataBlock(icon)", "LocalFree", "Release(IShellLinkDataList)", "Release(IShellLinkW)",
                     "CoUninitialize"}));
    EXPECT_EQ(Narrow(properties.target), "%T%\\x.exe");
    EXPECT_EQ(Narrow(properties.iconFile), "%I%\\x.ico");
    EXPECT_EQ(Narrow(properties.description), "Desc");
    EXPECT_EQ(Narrow(properties.workingFolder), "C:\\w");
    EXPECT_EQ(Narrow(properties.arguments), "-a");
    EXPECT_EQ(properties.iconIndex, -3);
    EXPECT_EQ(properties.showCommand, SW_SHOWMAXIMIZED);
    EXPECT_EQ(properties.hotKey, 0x0645);
    EXPECT_TRUE(properties.runAsAdministrator);

    // Without the blocks' flags no block is asked for.
    fakeShell = FakeShell();
    fakeShell.loaded.target = "C:\\x.exe";
    fakeShell.loaded.flags = 0x80;
    ASSERT_EQ(ReadShortcut(path.c_str(), &properties), kLinkRead);
    EXPECT_EQ(Where(fakeShell.calls, "CopyDataBlock", true), fakeShell.calls.size());
    EXPECT_EQ(Narrow(properties.target), "C:\\x.exe");
    EXPECT_FALSE(properties.runAsAdministrator);

    // A folder's path ends with a separator; one that does stays as it is.
    for (const char* folder : {"C:\\Tools", "C:\\Tools\\", "C:/Tools/"}) {
        fakeShell = FakeShell();
        fakeShell.loaded.target = folder;
        fakeShell.loaded.attributes = FILE_ATTRIBUTE_DIRECTORY;
        ASSERT_EQ(ReadShortcut(path.c_str(), &properties), kLinkRead);
        EXPECT_EQ(Narrow(properties.target), std::string(folder) == "C:/Tools/" ? "C:/Tools/" : "C:\\Tools\\");
    }

    // A file that is no file on a disk, or that the platform cannot tell.
    for (const bool found : {true, false}) {
        fakeShell = FakeShell();
        fakeShell.linkAttributes = FILE_ATTRIBUTE_DEVICE;
        fakeShell.linkFound = found;
        fakeShell.loaded.target = "C:\\x.exe";
        ASSERT_EQ(ReadShortcut(path.c_str(), &properties), kLinkRead);
        const Calls stream = {"GetFileAttributesExW(" + path + ")", "CoInitialize", "CoCreateInstance(IShellLinkW)",
                              "QueryInterface(IPersistStream)", "SHCreateMemStream(bytes the fake does not read)",
                              "Load(IStream)", "Release(IStream)", "Release(IPersistStream)", "GetPath(raw)"};
        EXPECT_EQ(Calls(fakeShell.calls.begin(), fakeShell.calls.begin() + static_cast<long>(stream.size())), stream);
    }

    // Read from a stream, a link whose flags name an ID list that it does
    // not hold whole never reaches the object, which might walk past it.
    const auto withList = [](const std::string& list) {
        std::string bytes(0x4C, '\0');
        bytes[0] = 0x4C;
        bytes[0x14] = 0x01;  // HasLinkTargetIDList
        return bytes + list;
    };
    const struct {
        const char* what;
        std::string bytes;
        bool loaded;
    } lists[] = {
        {"whole", withList(std::string("\x06\0\x04\0ab\0\0", 8)), true},
        {"no flag, no list", std::string("\x4C") + std::string(0x4B, '\0'), true},
        {"no size", withList(""), false},
        {"past the file", withList(std::string("\x40\0\x04\0ab\0\0", 8)), false},
        {"an item past the list", withList(std::string("\x06\0\x09\0ab\0\0xxxxxxxx", 16)), false},
        {"an item of one byte", withList(std::string("\x06\0\x01\0ab\0\0", 8)), false},
        {"no end within the list", withList(std::string("\x04\0\x04\0ab\0\0", 8)), false},
    };
    for (const auto& list : lists) {
        fakeShell = FakeShell();
        fakeShell.linkAttributes = FILE_ATTRIBUTE_DEVICE;
        fakeShell.loaded.target = "C:\\x.exe";
        WriteFile(path, list.bytes);
        EXPECT_EQ(ReadShortcut(path.c_str(), &properties), list.loaded ? kLinkRead : kLinkNotAShortcut) << list.what;
        EXPECT_EQ(std::count(fakeShell.calls.begin(), fakeShell.calls.end(), "Load(IStream)"), list.loaded ? 1 : 0)
            << list.what;
    }

    fakeShell = FakeShell();
    fakeShell.loadResult = E_FAIL;
    EXPECT_EQ(ReadShortcut(path.c_str(), &properties), kLinkNotAShortcut);
    EXPECT_EQ(fakeShell.calls,
              (Calls{"GetFileAttributesExW(" + path + ")", "CoInitialize", "CoCreateInstance(IShellLinkW)",
                     "QueryInterface(IPersistFile)", "Load(" + path + ",0)", "Release(IPersistFile)",
                     "Release(IShellLinkW)", "CoUninitialize"}));
    fakeShell = FakeShell();
    EXPECT_EQ(ReadShortcut((dir / "missing.lnk").c_str(), &properties), kLinkUnreadable);
    EXPECT_TRUE(fakeShell.calls.empty()) << "the link object for a file that cannot be read";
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
