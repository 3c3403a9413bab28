#include "desktop.h"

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
