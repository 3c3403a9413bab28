#include "shortcut.h"

#include <cstring>

namespace {

// The link's strings in the units of the interface that takes them.
template <typename Char>
struct LinkStrings {
    const Char* target;
    const Char* description;
    const Char* workingFolder;
    const Char* iconFile;
    const Char* arguments;
};

// "Run as administrator" is a flag of the link object's data list.
HRESULT SetRunAsAdministrator(IUnknown* link) {
    IShellLinkDataList* list = nullptr;
    HRESULT result = link->QueryInterface(IID_IShellLinkDataList, reinterpret_cast<void**>(&list));
    if (FAILED(result)) return result;
    DWORD flags = 0;
    result = list->GetFlags(&flags);
    if (SUCCEEDED(result)) result = list->SetFlags(flags | SLDF_RUNAS_USER);
    list->Release();
    return result;
}

// The keys the parameter file gave, each through its setter; the first
// failure, or S_OK. The description and the icon index go with the
// setters of the fields.
template <typename Link, typename Char>
HRESULT SetKeys(Link* link, const ShortcutParams& params, const LinkStrings<Char>& strings) {
    HRESULT result = S_OK;
    if (Given(params, kArguments)) result = link->SetArguments(strings.arguments);
    if (SUCCEEDED(result) && Given(params, kShowCommand)) result = link->SetShowCmd(params.showCommand);
    if (SUCCEEDED(result) && Given(params, kHotKey)) result = link->SetHotkey(params.hotKey);
    if (SUCCEEDED(result) && Given(params, kRunAsAdministrator) && params.runAsAdministrator)
        result = SetRunAsAdministrator(link);
    return result;
}

template <typename Link, typename Char>
HRESULT Save(REFIID iid, const ShortcutParams& params, const LinkStrings<Char>& strings, UINT codePage,
             const char* linkPath) {
    CoInitialize(nullptr);
    Link* link = nullptr;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, iid,
                                      reinterpret_cast<LPVOID*>(&link));
    if (SUCCEEDED(result)) {
        link->SetPath(strings.target);
        link->SetDescription(strings.description);
        link->SetWorkingDirectory(strings.workingFolder);
        link->SetIconLocation(strings.iconFile, params.iconIndex);
        result = SetKeys(link, params, strings);
        IPersistFile* file = nullptr;
        if (SUCCEEDED(result)) result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
        if (SUCCEEDED(result)) {
            WCHAR widePath[MAX_PATH + 1];
            // A path that does not convert whole leaves the buffer without
            // its terminator: it must not reach Save.
            if (MultiByteToWideChar(codePage, 0, linkPath, -1, widePath, MAX_PATH + 1) == 0)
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

// A string of Unicode text, from UTF-8 to UTF-16.
struct WideString {
    WCHAR text[kLongTextLength + 1];
};

void Widen(const char* utf8, WideString* wide) {
    if (MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide->text, kLongTextLength + 1) == 0) wide->text[0] = 0;
}

}  // namespace

HRESULT CreateShortcut(const ShortcutParams& params, const char* linkPath, bool pathInUtf8) {
    const UINT pathCodePage = pathInUtf8 ? CP_UTF8 : CP_ACP;
    const char* description = Given(params, kDescription) ? params.description : params.field[kName];
    if (!params.unicode) {
        const LinkStrings<char> strings = {params.field[kTarget], description, params.field[kWorkingFolder],
                                           params.field[kIconFile], params.arguments};
        return Save<IShellLinkA>(IID_IShellLinkA, params, strings, pathCodePage, linkPath);
    }
    WideString wide[5];
    Widen(params.field[kTarget], &wide[0]);
    Widen(description, &wide[1]);
    Widen(params.field[kWorkingFolder], &wide[2]);
    Widen(params.field[kIconFile], &wide[3]);
    Widen(params.arguments, &wide[4]);
    const LinkStrings<WCHAR> strings = {wide[0].text, wide[1].text, wide[2].text, wide[3].text, wide[4].text};
    return Save<IShellLinkW>(IID_IShellLinkW, params, strings, pathCodePage, linkPath);
}
