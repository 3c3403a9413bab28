#include "fake_shell.h"

#include <cstring>

FakeShell fakeShell;

namespace {

void Log(const std::string& call) { fakeShell.calls.push_back(call); }

std::string Narrow(const WCHAR* wide) {
    std::string s;
    for (; *wide != 0; ++wide) s += static_cast<char>(*wide);
    return s;
}

struct FakeFile final : IPersistFile {
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override {
        Log("Release(IPersistFile)");
        delete this;
        return 0;
    }
    HRESULT Save(LPCOLESTR fileName, BOOL remember) override {
        Log("Save(" + Narrow(fileName) + "," + std::to_string(remember) + ")");
        return fakeShell.saveResult;
    }
};

struct FakeLink final : IShellLinkA {
    HRESULT QueryInterface(REFIID iid, void** object) override {
        Log(iid == IID_IPersistFile ? "QueryInterface(IPersistFile)" : "QueryInterface(?)");
        if (FAILED(fakeShell.queryResult)) return fakeShell.queryResult;
        *object = static_cast<IPersistFile*>(new FakeFile);
        return S_OK;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override {
        Log("Release(IShellLinkA)");
        delete this;
        return 0;
    }
    HRESULT SetPath(LPCSTR file) override {
        Log("SetPath(" + std::string(file) + ")");
        return S_OK;
    }
    HRESULT SetDescription(LPCSTR name) override {
        Log("SetDescription(" + std::string(name) + ")");
        return S_OK;
    }
    HRESULT SetWorkingDirectory(LPCSTR dir) override {
        Log("SetWorkingDirectory(" + std::string(dir) + ")");
        return S_OK;
    }
    HRESULT SetIconLocation(LPCSTR path, int icon) override {
        Log("SetIconLocation(" + std::string(path) + "," + std::to_string(icon) + ")");
        return S_OK;
    }
};

}  // namespace

HRESULT CoInitialize(LPVOID reserved) {
    Log(reserved == nullptr ? "CoInitialize" : "CoInitialize(?)");
    return S_OK;
}

void CoUninitialize() { Log("CoUninitialize"); }

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                         LPVOID* object) {
    const bool asExpected = clsid == CLSID_ShellLink && outer == nullptr &&
                            context == CLSCTX_INPROC_SERVER && iid == IID_IShellLinkA;
    Log(asExpected ? "CoCreateInstance" : "CoCreateInstance(?)");
    if (FAILED(fakeShell.createResult)) return fakeShell.createResult;
    *object = static_cast<IShellLinkA*>(new FakeLink);
    return S_OK;
}

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int textLength, WCHAR* wide,
                        int wideLength) {
    const bool asExpected = codePage == CP_ACP && flags == 0 && textLength == -1 &&
                            wideLength == MAX_PATH + 1;
    Log(asExpected ? "MultiByteToWideChar" : "MultiByteToWideChar(?)");
    if (fakeShell.conversionFails) return 0;
    const size_t length = std::strlen(text);
    for (size_t i = 0; i <= length; ++i) wide[i] = static_cast<unsigned char>(text[i]);
    return static_cast<int>(length + 1);
}

HRESULT SHGetFolderPathA(HWND owner, int folder, HANDLE token, DWORD flags, LPSTR path) {
    const bool shared = folder == CSIDL_COMMON_DESKTOPDIRECTORY;
    const bool asExpected = owner == nullptr && token == nullptr && flags == SHGFP_TYPE_DEFAULT &&
                            (shared || folder == CSIDL_DESKTOPDIRECTORY);
    Log(std::string("SHGetFolderPathA(") + (shared ? "common" : "user") + (asExpected ? ")" : "?)"));
    const HRESULT result = shared ? fakeShell.commonResult : fakeShell.userResult;
    std::strcpy(path, FAILED(result) ? "" : shared ? fakeShell.commonFolder.c_str()
                                                   : fakeShell.userFolder.c_str());
    return result;
}
