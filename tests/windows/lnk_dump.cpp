// Loads a .lnk with the Windows shell's own link object and prints what
// IShellLinkA reports, one "Field: value" line each, for the tests to check
// that the shell reads back exactly what was set.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::printf("usage: lnk_dump FILE.lnk\n");
        return 2;
    }
    CoInitialize(nullptr);
    IShellLinkA* link = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IShellLinkA, reinterpret_cast<void**>(&link));
    if (FAILED(hr)) {
        std::printf("CoCreateInstance: 0x%08lx\n", static_cast<unsigned long>(hr));
        return 3;
    }
    IPersistFile* file = nullptr;
    hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    WCHAR wide[MAX_PATH + 1];
    if (SUCCEEDED(hr) && MultiByteToWideChar(CP_ACP, 0, argv[1], -1, wide, MAX_PATH + 1) > 0)
        hr = file->Load(wide, STGM_READ);
    if (FAILED(hr)) {
        std::printf("Load: 0x%08lx\n", static_cast<unsigned long>(hr));
        return 4;
    }
    char text[INFOTIPSIZE + 1];
    int index = 0;
    text[0] = '\0';
    hr = link->GetPath(text, sizeof text, nullptr, SLGP_RAWPATH);
    std::printf("Path: %s\n", text);
    text[0] = '\0';
    link->GetDescription(text, sizeof text);
    std::printf("Description: %s\n", text);
    text[0] = '\0';
    link->GetWorkingDirectory(text, sizeof text);
    std::printf("WorkingDirectory: %s\n", text);
    text[0] = '\0';
    link->GetIconLocation(text, sizeof text, &index);
    std::printf("IconLocation: %s\n", text);
    std::printf("IconIndex: %d\n", index);
    file->Release();
    link->Release();
    CoUninitialize();
    return 0;
}
