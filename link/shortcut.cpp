#include "shortcut.h"

HRESULT CreateShortcut(const ShortcutParams& params, const char* linkPath) {
    CoInitialize(nullptr);
    IShellLinkA* link = nullptr;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IShellLinkA, reinterpret_cast<LPVOID*>(&link));
    if (SUCCEEDED(result)) {
        link->SetPath(params.field[kTarget]);
        link->SetDescription(params.field[kName]);
        link->SetWorkingDirectory(params.field[kWorkingFolder]);
        link->SetIconLocation(params.field[kIconFile], 0);
        IPersistFile* file = nullptr;
        result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
        if (SUCCEEDED(result)) {
            WCHAR widePath[MAX_PATH + 1];
            // A path that does not convert whole leaves the buffer without
            // its terminator: it must not reach Save.
            if (MultiByteToWideChar(CP_ACP, 0, linkPath, -1, widePath, MAX_PATH + 1) == 0)
                result = E_INVALIDARG;
            else
                result = file->Save(widePath, TRUE);
            file->Release();
        }
        link->Release();
    }
    CoUninitialize();
    return result;
}
