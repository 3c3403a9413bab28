/*
 * Stands in for the COM, shell and Win32 functions that make, save and read back shell links, so
 * tests need no real shell. The fakes write calls as text to the shared fakeShell and answer from
 * the results and link data a test has set there. CoCreateInstance starts the chain: it gives a
 * link object, whose QueryInterface gives separate objects for saving, loading and extra data.
 * AddRef and Release keep no count: the first Release logs and deletes the object, so it must come
 * once and last. A '?' in a logged call marks arguments other than the expected ones; the call is
 * still answered.
 */
#include "fake_shell.h"

#include <cstring>

// One instance serves all the fakes. The code here only appends to its calls and reads its other
// fields, so a test sets results before making the calls they affect.
FakeShell fakeShell;

namespace {

// Entries stand in the order of the calls, releases included, so a test can check sequence as well
// as arguments.
void Log(const std::string& call) { fakeShell.calls.push_back(call); }

// Keeps the low byte of each unit, which is exact for ASCII only: 0x20AC would come out as 0xAC.
// The string must end in a zero unit.
std::string Narrow(const WCHAR* wide) {
    std::string s;
    for (; *wide != 0; ++wide) s += static_cast<char>(*wide);
    return s;
}
// Lets the setters of FakeLink call Narrow alike, whether String is LPCSTR or LPCWSTR.
std::string Narrow(const char* text) { return text; }

// A stream over the bytes given, which the fake's link object does not
// read: it loads what the tests set.
struct FakeStream final : IStream {
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override {
        Log("Release(IStream)");
        delete this;
        return 0;
    }
    // Answers as a stream at its end does: no bytes, and S_FALSE, which still passes SUCCEEDED.
    HRESULT Read(void*, ULONG, ULONG* read) override {
        *read = 0;
        return S_FALSE;
    }
    HRESULT Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
};

struct FakeStreamLoad final : IPersistStream {
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override {
        Log("Release(IPersistStream)");
        delete this;
        return 0;
    }
    // Only a null stream shows in the log. The result is the one FakeFile::Load returns too, so a
    // test sets both ways of loading with one field.
    HRESULT Load(IStream* stream) override {
        Log(stream != nullptr ? "Load(IStream)" : "Load(?)");
        return fakeShell.loadResult;
    }
    HRESULT Save(IStream*, BOOL) override { return E_NOTIMPL; }
};

struct FakeFile final : IPersistFile {
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override {
        Log("Release(IPersistFile)");
        delete this;
        return 0;
    }
    // The flag is logged as a number: a name "a.lnk" saved with TRUE gives "Save(a.lnk,1)".
    HRESULT Save(LPCOLESTR fileName, BOOL remember) override {
        Log("Save(" + Narrow(fileName) + "," + std::to_string(remember) + ")");
        return fakeShell.saveResult;
    }
    HRESULT Load(LPCOLESTR fileName, DWORD mode) override {
        Log("Load(" + Narrow(fileName) + "," + std::to_string(mode) + ")");
        return fakeShell.loadResult;
    }
};

// Copies ASCII text into a buffer of `size` units, cut to fit.
HRESULT Give(const std::string& text, LPWSTR out, int size) {
    // One unit is kept for the terminator: "abcdef" with a size of 4 gives "abc" and a zero. The
    // size must be at least 1, as the zero is written in any case, and a cut text still returns
    // S_OK.
    size_t i = 0;
    for (; i < text.size() && i + 1 < static_cast<size_t>(size); ++i) out[i] = static_cast<unsigned char>(text[i]);
    out[i] = 0;
    return S_OK;
}

struct FakeDataList final : IShellLinkDataList {
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override {
        Log("Release(IShellLinkDataList)");
        delete this;
        return 0;
    }
    // Zero in loaded.flags means that the test set none, so a link whose flags are really zero
    // cannot be played.
    HRESULT GetFlags(DWORD* flags) override {
        Log("GetFlags");
        *flags = fakeShell.loaded.flags != 0 ? fakeShell.loaded.flags : 0x80;  // a new link's: Unicode strings
        return S_OK;
    }
    HRESULT SetFlags(DWORD flags) override {
        Log("SetFlags(" + std::to_string(flags) + ")");
        return fakeShell.setterResult;
    }
    // Any signature but the icon's is answered from targetBlock, even one logged as '?'.
    HRESULT CopyDataBlock(DWORD signature, void** block) override {
        const bool icon = signature == EXP_SZ_ICON_SIG;
        Log(icon ? "CopyDataBlock(icon)" : signature == EXP_SZ_LINK_SIG ? "CopyDataBlock(target)" : "CopyDataBlock(?)");
        const std::string& path = icon ? fakeShell.loaded.iconBlock : fakeShell.loaded.targetBlock;
        // An empty path plays a link without this block; the caller's pointer is then left as it
        // was.
        if (path.empty()) return E_FAIL;
        // Both kinds of block use this one struct. The caller owns the copy and gives it back
        // through LocalFree below, whose delete must match this new.
        EXP_SZ_LINK* copy = new EXP_SZ_LINK();
        copy->cbSize = sizeof *copy;
        copy->dwSignature = signature;
        // The parentheses of the new above zeroed the struct, so copying at most MAX_PATH - 1
        // bytes leaves a terminator even for a longer path.
        std::strncpy(copy->szTarget, path.c_str(), MAX_PATH - 1);
        Give(path, copy->swzTarget, MAX_PATH);
        *block = copy;
        return S_OK;
    }
};

// The setters of both interfaces log alike: the call and its arguments,
// the strings narrowed; Unicode text is ASCII in these tests.
template <typename Interface, typename String>
struct FakeLink : Interface {
    // Tells the two interfaces apart in the log of Release. Only the pointer is kept, so the text
    // must outlive the object; the callers pass literals.
    const char* name;
    explicit FakeLink(const char* interfaceName) : name(interfaceName) {}
    // Release deletes through FakeLink, while the object may be a FakeLinkW, so the destructor has
    // to be virtual.
    virtual ~FakeLink() = default;
    // Each success hands out a new object with a lifetime of its own, to be released apart from
    // the link. The casts to the interface come before the conversion to void*, so that the caller
    // gets the address of that interface.
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (iid == IID_IShellLinkDataList) {
            Log("QueryInterface(IShellLinkDataList)");
            *object = static_cast<IShellLinkDataList*>(new FakeDataList);
            return S_OK;
        }
        if (iid == IID_IPersistStream) {
            Log("QueryInterface(IPersistStream)");
            *object = static_cast<IPersistStream*>(new FakeStreamLoad);
            return S_OK;
        }
        Log(iid == IID_IPersistFile ? "QueryInterface(IPersistFile)" : "QueryInterface(?)");
        // Applies to IPersistFile and unknown interfaces only; the two requests handled above
        // succeed whatever queryResult says.
        if (FAILED(fakeShell.queryResult)) return fakeShell.queryResult;
        *object = static_cast<IPersistFile*>(new FakeFile);
        return S_OK;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override {
        Log(std::string("Release(") + name + ")");
        delete this;
        return 0;
    }
    HRESULT SetPath(String file) override {
        Log("SetPath(" + Narrow(file) + ")");
        return S_OK;
    }
    HRESULT SetDescription(String text) override {
        Log("SetDescription(" + Narrow(text) + ")");
        return S_OK;
    }
    HRESULT SetWorkingDirectory(String dir) override {
        Log("SetWorkingDirectory(" + Narrow(dir) + ")");
        return S_OK;
    }
    HRESULT SetIconLocation(String path, int icon) override {
        Log("SetIconLocation(" + Narrow(path) + "," + std::to_string(icon) + ")");
        return S_OK;
    }
    // This setter, SetShowCmd, SetHotkey and the data list's SetFlags return setterResult, while
    // the four setters above always succeed. A failing setterResult thus first shows at one of
    // these.
    HRESULT SetArguments(String args) override {
        Log("SetArguments(" + Narrow(args) + ")");
        return fakeShell.setterResult;
    }
    HRESULT SetShowCmd(int show) override {
        Log("SetShowCmd(" + std::to_string(show) + ")");
        return fakeShell.setterResult;
    }
    HRESULT SetHotkey(WORD key) override {
        Log("SetHotkey(" + std::to_string(key) + ")");
        return fakeShell.setterResult;
    }
};

// The wide interface reads a loaded link back, too.
struct FakeLinkW final : FakeLink<IShellLinkW, LPCWSTR> {
    FakeLinkW() : FakeLink("IShellLinkW") {}
    // Logged as raw only if find data is asked for and SLGP_RAWPATH is the sole flag. The find
    // data is cleared first, so it holds nothing but the attributes.
    HRESULT GetPath(LPWSTR file, int size, WIN32_FIND_DATAW* data, DWORD flags) override {
        Log(data != nullptr && flags == SLGP_RAWPATH ? "GetPath(raw)" : "GetPath(?)");
        if (data != nullptr) {
            *data = {};
            data->dwFileAttributes = fakeShell.loaded.attributes;
        }
        return Give(fakeShell.loaded.target, file, size);
    }
    // Gives no list, with S_FALSE, and leaves no entry in the log.
    HRESULT GetIDList(PIDLIST_ABSOLUTE* list) override {
        *list = nullptr;
        return S_FALSE;
    }
    HRESULT GetDescription(LPWSTR name, int size) override {
        Log("GetDescription");
        return Give(fakeShell.loaded.description, name, size);
    }
    HRESULT GetWorkingDirectory(LPWSTR dir, int size) override {
        Log("GetWorkingDirectory");
        return Give(fakeShell.loaded.workingDirectory, dir, size);
    }
    HRESULT GetArguments(LPWSTR args, int size) override {
        Log("GetArguments");
        return Give(fakeShell.loaded.arguments, args, size);
    }
    HRESULT GetIconLocation(LPWSTR path, int size, int* icon) override {
        Log("GetIconLocation");
        *icon = fakeShell.loaded.iconIndex;
        return Give(fakeShell.loaded.iconLocation, path, size);
    }
    HRESULT GetShowCmd(int* show) override {
        Log("GetShowCmd");
        *show = fakeShell.loaded.showCommand;
        return S_OK;
    }
    HRESULT GetHotkey(WORD* key) override {
        Log("GetHotkey");
        *key = fakeShell.loaded.hotKey;
        return S_OK;
    }
};

}  // namespace

HRESULT CoInitialize(LPVOID reserved) {
    Log(reserved == nullptr ? "CoInitialize" : "CoInitialize(?)");
    return S_OK;
}

void CoUninitialize() { Log("CoUninitialize"); }

// The ANSI interface is logged without a name, the wide one with it. Any iid other than
// IShellLinkW gets the ANSI object, after a '?' if it is not IShellLinkA either.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                         LPVOID* object) {
    const bool wide = iid == IID_IShellLinkW;
    const bool asExpected = clsid == CLSID_ShellLink && outer == nullptr &&
                            context == CLSCTX_INPROC_SERVER && (wide || iid == IID_IShellLinkA);
    Log(asExpected ? (wide ? "CoCreateInstance(IShellLinkW)" : "CoCreateInstance") : "CoCreateInstance(?)");
    // Checked after logging, so a failed creation still shows as a call; the caller's pointer is
    // not written.
    if (FAILED(fakeShell.createResult)) return fakeShell.createResult;
    if (wide)
        *object = static_cast<IShellLinkW*>(new FakeLinkW);
    else
        *object = static_cast<IShellLinkA*>(new FakeLink<IShellLinkA, LPCSTR>("IShellLinkA"));
    return S_OK;
}

// The size bounds the logged text, so zero bytes within it are kept and no terminator is needed.
// The stream itself stores none of the bytes.
IStream* SHCreateMemStream(const BYTE* bytes, UINT size) {
    Log("SHCreateMemStream(" + std::string(reinterpret_cast<const char*>(bytes), size) + ")");
    return new FakeStream;
}

// Takes only blocks made by CopyDataBlock, because it deletes them as EXP_SZ_LINK. Null is what
// LocalFree returns on success.
HLOCAL LocalFree(HLOCAL memory) {
    Log("LocalFree");
    delete static_cast<EXP_SZ_LINK*>(memory);
    return nullptr;
}

DWORD GetFileAttributesW(LPCWSTR path) {
    Log("GetFileAttributesW(" + Narrow(path) + ")");
    return fakeShell.folderAttributes;
}

// The data is filled in even when linkFound is false, so the return value alone tells whether the
// link exists. Clearing it first leaves the high half of the size at zero.
BOOL GetFileAttributesExW(LPCWSTR path, GET_FILEEX_INFO_LEVELS level, LPVOID data) {
    Log("GetFileAttributesExW(" + Narrow(path) + (level == GetFileExInfoStandard ? ")" : "?)"));
    WIN32_FILE_ATTRIBUTE_DATA* file = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(data);
    *file = {};
    file->dwFileAttributes = fakeShell.linkAttributes;
    file->nFileSizeLow = 28;  // the size of the file the tests write
    return fakeShell.linkFound ? TRUE : FALSE;
}

// Each byte a unit: the tests' strings are ASCII. Only the conversion of
// the link's path, into MAX_PATH + 1 units, is a step the tests check.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int textLength, WCHAR* wide,
                        int wideLength) {
    // The buffer's size is what identifies the conversion of the link's path. Other conversions
    // are not logged, and conversionFails does not touch them.
    const bool path = wideLength == MAX_PATH + 1;
    const bool asExpected = (codePage == CP_ACP || codePage == CP_UTF8) && flags == 0 && textLength == -1;
    if (path) Log(!asExpected ? "MultiByteToWideChar(?)" : codePage == CP_ACP ? "MultiByteToWideChar"
                                                                               : "MultiByteToWideChar(CP_UTF8)");
    if (path && fakeShell.conversionFails) return 0;
    const size_t length = std::strlen(text);
    // A length of zero asks for the size needed, terminator included: 4 for "abc".
    if (wideLength == 0) return static_cast<int>(length + 1);
    // The terminator is copied too, so wide needs room for length + 1 units. The cast keeps a byte
    // such as 0xE9 from being sign-extended to 0xFFE9.
    for (size_t i = 0; i <= length; ++i) wide[i] = static_cast<unsigned char>(text[i]);
    return static_cast<int>(length + 1);
}

// Converts up to the terminator whatever lengths are passed, and always writes, so text must be a
// real buffer. The count returned includes the terminator.
int WideCharToMultiByte(UINT, DWORD, LPCWSTR wide, int, LPSTR text, int, LPCSTR, BOOL*) {
    const std::string narrow = Narrow(wide);
    std::strcpy(text, narrow.c_str());
    return static_cast<int>(narrow.size() + 1);
}

namespace {

// Shared by the two functions below, which differ only in the width of the path. Any folder but
// the common desktop counts as the user's, so an unexpected one is logged as "(user?)".
HRESULT Lookup(const char* call, int folder, HWND owner, HANDLE token, DWORD flags, std::string* path) {
    const bool shared = folder == CSIDL_COMMON_DESKTOPDIRECTORY;
    const bool asExpected = owner == nullptr && token == nullptr && flags == SHGFP_TYPE_DEFAULT &&
                            (shared || folder == CSIDL_DESKTOPDIRECTORY);
    Log(std::string(call) + "(" + (shared ? "common" : "user") + (asExpected ? ")" : "?)"));
    // The two folders fail independently, so a test can refuse one and grant the other.
    const HRESULT result = shared ? fakeShell.commonResult : fakeShell.userResult;
    *path = FAILED(result) ? "" : shared ? fakeShell.commonFolder : fakeShell.userFolder;
    return result;
}

}  // namespace

HRESULT SHGetFolderPathA(HWND owner, int folder, HANDLE token, DWORD flags, LPSTR path) {
    std::string found;
    const HRESULT result = Lookup("SHGetFolderPathA", folder, owner, token, flags, &found);
    // After a failure found is empty, so the caller's buffer becomes an empty string instead of
    // keeping its old contents.
    std::strcpy(path, found.c_str());
    return result;
}

HRESULT SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, LPWSTR path) {
    std::string found;
    const HRESULT result = Lookup("SHGetFolderPathW", folder, owner, token, flags, &found);
    // Running to size() inclusive copies the terminator, which std::string gives at that index.
    for (size_t i = 0; i <= found.size(); ++i) path[i] = static_cast<unsigned char>(found[i]);
    return result;
}
