// Prints what Windows reads of a program's resources: its version
// resource, through GetFileVersionInfo and VerQueryValue, and its
// application manifest. For the checks of the Windows packages.
//   version_info PROGRAM.exe
#include <windows.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(argv[1], &ignored);
    // Code 3 stands for a file that cannot be read as well as for one without a version resource.
    if (size == 0) return 3;
    std::vector<char> info(size);
    if (!GetFileVersionInfoA(argv[1], 0, size, info.data())) return 3;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The pointers VerQueryValueA gives lead into info: they are not freed, and hold only as long
    // as it does.
    if (!VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length) || fixed == nullptr)
        return 3;
    // Each DWORD packs two parts, the higher first: an MS of 0x00010002 prints as 1.2.
    std::printf("FileVersion: %u.%u.%u.%u\n", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
    std::printf("ProductVersion: %u.%u.%u.%u\n", HIWORD(fixed->dwProductVersionMS),
                LOWORD(fixed->dwProductVersionMS), HIWORD(fixed->dwProductVersionLS),
                LOWORD(fixed->dwProductVersionLS));
    // A string absent from the one table asked for gives no line and does not change the exit
    // code.
    for (const char* name : {"ProductName", "FileDescription", "LegalCopyright", "OriginalFilename",
                             "FileVersion", "ProductVersion"}) {
        char query[128];
        std::snprintf(query, sizeof query, "\\StringFileInfo\\040904B0\\%s", name);
        char* value = nullptr;
        if (VerQueryValueA(info.data(), query, reinterpret_cast<void**>(&value), &length) && value != nullptr)
            std::printf("String %s: %s\n", name, value);
    }

    // The manifest a process is created with: resource 1 of type RT_MANIFEST.
    const HMODULE module = LoadLibraryExA(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE);
    // Loaded as a data file, the program is mapped without running any of its code.
    if (module == nullptr) return 4;
    const HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
    // A program without this manifest prints no line for it and still ends with 0.
    if (found != nullptr) {
        const HGLOBAL loaded = LoadResource(module, found);
        const char* text = static_cast<const char*>(LockResource(loaded));
        // Resource bytes carry no terminator, so their size bounds the print.
        std::printf("Manifest: %.*s\n", static_cast<int>(SizeofResource(module, found)), text);
    }
    // Comes after the print, since text points into the mapped module.
    FreeLibrary(module);
    return 0;
}
