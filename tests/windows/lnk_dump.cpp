// Loads a .lnk with the Windows shell's own link object and prints what
// IShellLinkW and IShellLinkDataList report, one "Field: value" line each,
// in UTF-8, for the tests to check that the shell reads back exactly what
// was set. The link's name comes from the wide command line.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>

namespace {

void PrintText(const char* field, const wchar_t* text) {
    // Room for the longest text main passes: 1024 UTF-16 units take at most 3 bytes each in UTF-8,
    // 3072 and the terminator, within these 4097.
    char utf8[4 * INFOTIPSIZE + 1];
    // The length -1 converts the terminator too, so utf8 ends itself; a failed conversion still
    // prints the field, with an empty value.
    if (WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr) == 0) utf8[0] = '\0';
    std::printf("%s: %s\n", field, utf8);
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc != 2) {
        std::printf("usage: lnk_dump FILE.lnk\n");
        return 2;
    }
    CoInitialize(nullptr);
    IShellLinkW* link = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  reinterpret_cast<void**>(&link));
    if (FAILED(hr)) {
        std::printf("CoCreateInstance: 0x%08lx\n", static_cast<unsigned long>(hr));
        return 3;
    }
    IPersistFile* file = nullptr;
    hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    // Skipped when the interface was not given, so hr keeps that first failure and the message
    // below reports either one.
    if (SUCCEEDED(hr)) hr = file->Load(argv[1], STGM_READ);
    if (FAILED(hr)) {
        std::printf("Load: 0x%08lx\n", static_cast<unsigned long>(hr));
        return 4;
    }
    wchar_t text[INFOTIPSIZE + 1];
    // The getters' results go unchecked: emptying the shared buffer before each keeps a getter
    // that writes nothing from showing the previous field's text.
    text[0] = 0;
    // SLGP_RAWPATH gives the path as stored, with variables such as %windir% not expanded.
    link->GetPath(text, INFOTIPSIZE + 1, nullptr, SLGP_RAWPATH);
    PrintText("Path", text);
    text[0] = 0;
    link->GetDescription(text, INFOTIPSIZE + 1);
    PrintText("Description", text);
    text[0] = 0;
    link->GetWorkingDirectory(text, INFOTIPSIZE + 1);
    PrintText("WorkingDirectory", text);
    text[0] = 0;
    link->GetArguments(text, INFOTIPSIZE + 1);
    PrintText("Arguments", text);
    int index = 0;
    text[0] = 0;
    link->GetIconLocation(text, INFOTIPSIZE + 1, &index);
    PrintText("IconLocation", text);
    std::printf("IconIndex: %d\n", index);
    int show = 0;
    link->GetShowCmd(&show);
    std::printf("ShowCommand: %d\n", show);
    WORD hotKey = 0;
    link->GetHotkey(&hotKey);
    // The low byte is the virtual key, the high byte its modifiers: Ctrl+Alt+A prints 0x0641.
    std::printf("HotKey: 0x%04x\n", hotKey);
    IShellLinkDataList* list = nullptr;
    // Stays 0 when the interface is not to be had, which prints "no".
    DWORD flags = 0;
    if (SUCCEEDED(link->QueryInterface(IID_IShellLinkDataList, reinterpret_cast<void**>(&list)))) {
        list->GetFlags(&flags);
        list->Release();
    }
    std::printf("RunAsUser: %s\n", (flags & SLDF_RUNAS_USER) != 0 ? "yes" : "no");
    // Both interfaces hold a reference to the link, and both go before COM is shut down.
    file->Release();
    link->Release();
    CoUninitialize();
    LocalFree(argv);
    return 0;
}
