#include "desktop.h"

bool WantsUserDesktop(const char* choice) {
    return choice != nullptr && (choice[0] == 'U' || choice[0] == 'u');
}

HRESULT FindDesktopFolder(bool currentUser, char* folder) {
    if (!currentUser) {
        const HRESULT shared = SHGetFolderPathA(nullptr, CSIDL_COMMON_DESKTOPDIRECTORY, nullptr,
                                                SHGFP_TYPE_DEFAULT, folder);
        if (SUCCEEDED(shared)) return shared;
    }
    return SHGetFolderPathA(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_DEFAULT, folder);
}
