#include "print.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "startup.h"

namespace {

// Whether the file can be read, and holds at most the limit.
ReadResult Readable(const char* path) {
    FILE* file = OpenFileToRead(path);
    if (file == nullptr) return kLinkUnreadable;
    static unsigned char chunk[65536];
    size_t total = 0;
    for (size_t got; total <= kShortcutReadLimit && (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
        total += got;
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return failed ? kLinkUnreadable : total > kShortcutReadLimit ? kLinkNotAShortcut : kLinkRead;
}

// The path of an environment block, its UTF-16 copy where it holds one.
void BlockPath(IShellLinkDataList* list, DWORD signature, WCHAR* path) {
    void* block = nullptr;
    if (FAILED(list->CopyDataBlock(signature, &block)) || block == nullptr) return;
    const EXP_SZ_LINK* copy = static_cast<const EXP_SZ_LINK*>(block);
    WCHAR wide[MAX_PATH + 1];
    std::memcpy(wide, copy->swzTarget, sizeof copy->swzTarget);
    wide[MAX_PATH] = 0;
    char ansi[MAX_PATH + 1];
    std::memcpy(ansi, copy->szTarget, sizeof copy->szTarget);
    ansi[MAX_PATH] = '\0';
    if (wide[0] != 0)
        std::memcpy(path, wide, sizeof wide);
    else if (ansi[0] != '\0' && MultiByteToWideChar(CP_ACP, 0, ansi, -1, path, static_cast<int>(kLinkStringUnits)) == 0)
        path[0] = 0;
    LocalFree(block);
}

// The properties that the loaded link gives; the first failure of a getter.
HRESULT GetProperties(IShellLinkW* link, ShortcutProperties* p) {
    const int size = static_cast<int>(kLinkStringUnits);
    for (WCHAR* text : {p->target, p->description, p->workingFolder, p->arguments, p->iconFile}) text[0] = 0;
    HRESULT result = link->GetPath(p->target, size, nullptr, SLGP_RAWPATH);  // S_FALSE: no path
    if (SUCCEEDED(result)) result = link->GetDescription(p->description, size);
    if (SUCCEEDED(result)) result = link->GetWorkingDirectory(p->workingFolder, size);
    if (SUCCEEDED(result)) result = link->GetArguments(p->arguments, size);
    if (SUCCEEDED(result)) result = link->GetIconLocation(p->iconFile, size, &p->iconIndex);
    if (SUCCEEDED(result)) result = link->GetShowCmd(&p->showCommand);
    if (SUCCEEDED(result)) result = link->GetHotkey(&p->hotKey);
    if (FAILED(result)) return result;
    // The flags and the blocks, where the data list is there to tell them.
    IShellLinkDataList* list = nullptr;
    DWORD flags = 0;
    if (SUCCEEDED(link->QueryInterface(IID_IShellLinkDataList, reinterpret_cast<void**>(&list)))) {
        if (FAILED(list->GetFlags(&flags))) flags = 0;
        if (flags & SLDF_HAS_EXP_SZ) BlockPath(list, EXP_SZ_LINK_SIG, p->target);
        if (flags & SLDF_HAS_EXP_ICON_SZ) BlockPath(list, EXP_SZ_ICON_SIG, p->iconFile);
        list->Release();
    }
    p->runAsAdministrator = (flags & SLDF_RUNAS_USER) != 0;
    return S_OK;
}

}  // namespace

ReadResult ReadShortcut(const char* path, ShortcutProperties* properties) {
    const ReadResult readable = Readable(path);
    if (readable != kLinkRead) return readable;
    static WCHAR widePath[32768];
    if (MultiByteToWideChar(CP_UTF8, 0, path, -1, widePath, static_cast<int>(sizeof widePath / sizeof widePath[0])) == 0)
        return kLinkUnreadable;
    CoInitialize(nullptr);
    IShellLinkW* link = nullptr;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                      reinterpret_cast<LPVOID*>(&link));
    if (SUCCEEDED(result)) {
        IPersistFile* file = nullptr;
        result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
        if (SUCCEEDED(result)) {
            result = file->Load(widePath, STGM_READ);
            file->Release();
        }
        if (SUCCEEDED(result)) result = GetProperties(link, properties);
        link->Release();
    }
    CoUninitialize();
    return SUCCEEDED(result) ? kLinkRead : kLinkNotAShortcut;
}

bool WriteParamsText(const WCHAR* text, size_t units) {
    static char bytes[3 * kParamsTextUnits + 3];
    const int length = static_cast<int>(units);
    if (units == 0) return WriteOutput("", 0);
    // A console shows every character through its wide interface.
    int size = WideCharToMultiByte(CP_UTF8, 0, text, length, bytes, sizeof bytes, nullptr, nullptr);
    if (size <= 0) return false;
    if (OutputIsConsole()) return WriteConsoleText(bytes, static_cast<size_t>(size));
    // A lone surrogate (a name of the file system that is not Unicode)
    // comes back only as the code page's bytes.
    bool lone = false;
    for (size_t i = 0; i < units; ++i) {
        const bool high = text[i] >= 0xD800 && text[i] <= 0xDBFF, low = text[i] >= 0xDC00 && text[i] <= 0xDFFF;
        if (high && i + 1 < units && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            ++i;
        else if (high || low)
            lone = true;
    }
    BOOL defaulted = FALSE;
    const int ansi =
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, length, bytes + 3, sizeof bytes - 3, nullptr, &defaulted);
    if (ansi > 0 && (lone || (!defaulted && ansi == length))) return WriteOutput(bytes + 3, static_cast<size_t>(ansi));
    size = WideCharToMultiByte(CP_UTF8, 0, text, length, bytes + 3, sizeof bytes - 3, nullptr, nullptr);
    if (size <= 0) return false;
    std::memcpy(bytes, "\xEF\xBB\xBF", 3);
    return WriteOutput(bytes, static_cast<size_t>(size) + 3);
}
