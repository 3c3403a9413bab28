#include "desktop.h"

#include <cstdio>
#include <cstring>

namespace {

HRESULT Lookup(int csidl, bool unicode, char* folder) {
    if (!unicode) return SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_DEFAULT, folder);
    WCHAR wide[MAX_PATH + 1];
    wide[0] = 0;
    const HRESULT result = SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_DEFAULT, wide);
    if (FAILED(result)) return result;
    if (WideCharToMultiByte(CP_UTF8, 0, wide, -1, folder, static_cast<int>(kPathBytes), nullptr, nullptr) == 0)
        return E_FAIL;
    return result;
}

}  // namespace

bool WantsUserDesktop(const char* choice) {
    return choice != nullptr && (choice[0] == 'U' || choice[0] == 'u');
}

HRESULT FindDesktopFolder(bool currentUser, bool unicode, char* folder) {
    if (!currentUser) {
        const HRESULT shared = Lookup(CSIDL_COMMON_DESKTOPDIRECTORY, unicode, folder);
        if (SUCCEEDED(shared)) return shared;
    }
    return Lookup(CSIDL_DESKTOPDIRECTORY, unicode, folder);
}

bool IsFolder(const char* folder) {
    static WCHAR wide[32768];
    if (MultiByteToWideChar(CP_UTF8, 0, folder, -1, wide, static_cast<int>(sizeof wide / sizeof wide[0])) == 0)
        return false;
    const DWORD attributes = GetFileAttributesW(wide);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool PathInFolder(const char* folder, const ShortcutParams& params, char* path, size_t size) {
    char name[kFieldBytes + 1];
    std::strcpy(name, params.field[kName]);
    if (!params.unicode) {
        // No more units than bytes; a UTF-16 unit takes three bytes at most.
        WCHAR wide[kFieldLength + 1];
        if (MultiByteToWideChar(CP_ACP, 0, params.field[kName], -1, wide, kFieldLength + 1) == 0 ||
            WideCharToMultiByte(CP_UTF8, 0, wide, -1, name, sizeof name, nullptr, nullptr) == 0)
            return false;
    }
    // A drive alone (C:) names its current folder, where the name goes on
    // without a separator.
    const size_t length = std::strlen(folder);
    const bool drive = kDriveCurrentFolders && length == 2 && folder[1] == ':' &&
                       ((folder[0] >= 'A' && folder[0] <= 'Z') || (folder[0] >= 'a' && folder[0] <= 'z'));
    const bool ends = drive || (length > 0 && (folder[length - 1] == kPathSeparator || folder[length - 1] == '/'));
    const char separator[2] = {kPathSeparator, '\0'};
    const int written = std::snprintf(path, size, "%s%s%s.lnk", folder, ends ? "" : separator, name);
    return written > 0 && static_cast<size_t>(written) < size;
}
