// The shell's folder lookup for POSIX desktops. The current user's desktop
// is the XDG desktop folder: XDG_DESKTOP_DIR from user-dirs.dirs in
// $XDG_CONFIG_HOME (default $HOME/.config), else $HOME/Desktop. POSIX has
// no desktop that all users share: that lookup always fails.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "codepage.h"
#include "shell_api.h"

namespace {

bool IsAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

// The value of XDG_DESKTOP_DIR in one line of user-dirs.dirs, written as
// the file's rules give it: XDG_DESKTOP_DIR="$HOME/folder" or an absolute
// "/folder", in double quotes, with backslash escapes.
bool ParseDesktopLine(const std::string& line, const std::string& home, std::string* folder) {
    size_t i = line.find_first_not_of(" \t");
    const std::string key = "XDG_DESKTOP_DIR=\"";
    if (i == std::string::npos || line.compare(i, key.size(), key) != 0) return false;
    std::string value;
    for (i += key.size(); i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        value += line[i];
    }
    if (i == line.size()) return false;  // no closing quote
    if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/')) {
        *folder = home + value.substr(5);
        return true;
    }
    if (IsAbsolute(value.c_str())) {
        *folder = value;
        return true;
    }
    return false;
}

std::string UserDesktop(const std::string& home) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string dirs =
        (IsAbsolute(config) ? std::string(config) : home + "/.config") + "/user-dirs.dirs";
    std::string folder = home + "/Desktop";
    if (FILE* file = std::fopen(dirs.c_str(), "r")) {
        char line[4096];
        while (std::fgets(line, sizeof line, file) != nullptr) {
            std::string text(line);
            if (!text.empty() && text.back() == '\n') text.pop_back();
            ParseDesktopLine(text, home, &folder);  // the last setting counts
        }
        std::fclose(file);
    }
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

}  // namespace

HRESULT SHGetFolderPathA(HWND, int folder, HANDLE, DWORD, LPSTR path) {
    if (path == nullptr) return E_INVALIDARG;
    path[0] = '\0';
    if (folder == CSIDL_COMMON_DESKTOPDIRECTORY) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    if (folder != CSIDL_DESKTOPDIRECTORY) return E_INVALIDARG;

    const char* home = std::getenv("HOME");
    if (!IsAbsolute(home)) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    const std::string desktop = UserDesktop(home);
    if (desktop.size() >= static_cast<size_t>(MAX_PATH))
        return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    std::memcpy(path, desktop.c_str(), desktop.size() + 1);
    // As on Windows: a folder that does not exist is still a success, but
    // not S_OK.
    struct stat info;
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode) ? S_OK : S_FALSE;
}

HRESULT SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, LPWSTR path) {
    if (path == nullptr) return E_INVALIDARG;
    char narrow[MAX_PATH + 1];
    const HRESULT result = SHGetFolderPathA(owner, folder, token, flags, narrow);
    // No more units than bytes: the folder fits as the narrow one did.
    if (MultiByteToWideChar(CP_ACP, 0, narrow, -1, path, MAX_PATH + 1) == 0) path[0] = 0;
    return result;
}

DWORD GetFileAttributesW(LPCWSTR path) {
    if (path == nullptr) return INVALID_FILE_ATTRIBUTES;
    struct stat info;
    if (stat(Utf16ToUtf8(path, kEscapeInvalid).c_str(), &info) != 0) return INVALID_FILE_ATTRIBUTES;
    return S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
}

BOOL GetFileAttributesExW(LPCWSTR path, GET_FILEEX_INFO_LEVELS level, LPVOID data) {
    struct stat info;
    if (path == nullptr || data == nullptr || level != GetFileExInfoStandard ||
        stat(Utf16ToUtf8(path, kEscapeInvalid).c_str(), &info) != 0)
        return FALSE;
    WIN32_FILE_ATTRIBUTE_DATA* file = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(data);
    *file = {};
    file->dwFileAttributes = S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY
                             : S_ISREG(info.st_mode) ? 0
                                                     : FILE_ATTRIBUTE_DEVICE;
    const uint64_t size = S_ISREG(info.st_mode) ? static_cast<uint64_t>(info.st_size) : 0;
    file->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    file->nFileSizeLow = static_cast<DWORD>(size);
    return TRUE;
}
