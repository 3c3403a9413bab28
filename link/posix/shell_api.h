// The platform calls that link makes, declared for POSIX with the shape and
// names they have on Windows (COM, the shell's link object, the folder
// lookup and the code-page conversion). Minimal declarations of our own,
// written from the published API reference; the implementations beside
// this file stand in for the Windows shell.
#pragma once

#include <cstdint>

typedef int32_t HRESULT;
typedef uint32_t DWORD;
typedef uint16_t WORD;
typedef uint32_t ULONG;
typedef uint32_t UINT;
typedef int BOOL;
typedef char16_t WCHAR;
typedef const char* LPCSTR;
typedef char* LPSTR;
typedef const WCHAR* LPCWSTR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCOLESTR;
typedef void* LPVOID;
typedef void* HWND;
typedef void* HANDLE;
typedef void* HLOCAL;
typedef char CHAR;
typedef unsigned char BYTE;

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;

inline bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i]) return false;
    return true;
}

#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

const BOOL TRUE = 1;
const BOOL FALSE = 0;
const int MAX_PATH = 260;
const int INFOTIPSIZE = 1024;
const UINT CP_ACP = 0;
const UINT CP_UTF8 = 65001;
const DWORD WC_NO_BEST_FIT_CHARS = 0x400;
const DWORD CLSCTX_INPROC_SERVER = 0x1;
const int CSIDL_DESKTOPDIRECTORY = 0x0010;
const int CSIDL_COMMON_DESKTOPDIRECTORY = 0x0019;
const DWORD SHGFP_TYPE_DEFAULT = 1;

// What SetShowCmd takes.
const int SW_SHOWNORMAL = 1;
const int SW_SHOWMAXIMIZED = 3;
const int SW_SHOWMINNOACTIVE = 7;
// The modifiers of a hot key, in the high byte of its word.
const unsigned HOTKEYF_SHIFT = 0x01;
const unsigned HOTKEYF_CONTROL = 0x02;
const unsigned HOTKEYF_ALT = 0x04;
// The link's flags that IShellLinkDataList reports and sets: its target
// and its icon with their environment blocks, "run as administrator".
const DWORD SLDF_HAS_EXP_SZ = 0x200;
const DWORD SLDF_RUNAS_USER = 0x2000;
const DWORD SLDF_HAS_EXP_ICON_SZ = 0x4000;
// The blocks that IShellLinkDataList::CopyDataBlock copies out: a path
// that names environment variables, in the ANSI code page and in UTF-16.
const DWORD EXP_SZ_LINK_SIG = 0xA0000001;
const DWORD EXP_SZ_ICON_SIG = 0xA0000007;
// GetPath's flag for the path as stored, its variables unexpanded.
const DWORD SLGP_RAWPATH = 0x4;
// IPersistFile::Load's mode: read only.
const DWORD STGM_READ = 0;
// What GetFileAttributesW says of a folder, and of a path it cannot find.
const DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
const DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
// What GetFileAttributesExW says of a file that is no file on a disk: a
// FIFO, a device, a socket.
const DWORD FILE_ATTRIBUTE_DEVICE = 0x40;

// What GetFileAttributesExW gives of a file: of the platform's fields,
// its attributes and size.
struct WIN32_FILE_ATTRIBUTE_DATA {
    DWORD dwFileAttributes;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
};
enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard };

// What GetPath tells of the target besides its path: of the platform's
// fields, the attributes the link holds.
struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
};

const HRESULT S_OK = 0;
const HRESULT S_FALSE = 1;
const HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
const HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
const HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
const HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
const HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
const HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
const HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
const HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);

// A Win32 error code as an HRESULT.
inline HRESULT HRESULT_FROM_WIN32(DWORD error) {
    return error == 0 ? S_OK : static_cast<HRESULT>((error & 0xFFFFu) | 0x80070000u);
}
const DWORD ERROR_FILE_NOT_FOUND = 2;
const DWORD ERROR_PATH_NOT_FOUND = 3;
const DWORD ERROR_ACCESS_DENIED = 5;
const DWORD ERROR_DISK_FULL = 112;
const DWORD ERROR_FILENAME_EXCED_RANGE = 206;

struct EXP_SZ_LINK {
    DWORD cbSize;
    DWORD dwSignature;
    CHAR szTarget[MAX_PATH];
    WCHAR swzTarget[MAX_PATH];
};


// An ID list, as the shell hands one out: the caller frees it with
// CoTaskMemFree.
struct ITEMIDLIST;
typedef ITEMIDLIST* PIDLIST_ABSOLUTE;
void CoTaskMemFree(LPVOID memory);

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
};

// The setters and getters of the link object that link calls, in
// code-page strings (IShellLinkA) and in UTF-16 (IShellLinkW). A getter
// fills a buffer of `size` characters, its text cut to fit with its NUL.
struct IShellLinkA : IUnknown {
    virtual HRESULT SetPath(LPCSTR file) = 0;
    virtual HRESULT SetDescription(LPCSTR name) = 0;
    virtual HRESULT SetWorkingDirectory(LPCSTR dir) = 0;
    virtual HRESULT SetIconLocation(LPCSTR iconPath, int icon) = 0;
    virtual HRESULT SetArguments(LPCSTR args) = 0;
    virtual HRESULT SetShowCmd(int showCmd) = 0;
    virtual HRESULT SetHotkey(WORD hotkey) = 0;
};

struct IShellLinkW : IUnknown {
    virtual HRESULT SetPath(LPCWSTR file) = 0;
    virtual HRESULT SetDescription(LPCWSTR name) = 0;
    virtual HRESULT SetWorkingDirectory(LPCWSTR dir) = 0;
    virtual HRESULT SetIconLocation(LPCWSTR iconPath, int icon) = 0;
    virtual HRESULT SetArguments(LPCWSTR args) = 0;
    virtual HRESULT SetShowCmd(int showCmd) = 0;
    virtual HRESULT SetHotkey(WORD hotkey) = 0;
    virtual HRESULT GetPath(LPWSTR file, int size, WIN32_FIND_DATAW* data, DWORD flags) = 0;
    virtual HRESULT GetIDList(PIDLIST_ABSOLUTE* list) = 0;
    virtual HRESULT GetDescription(LPWSTR name, int size) = 0;
    virtual HRESULT GetWorkingDirectory(LPWSTR dir, int size) = 0;
    virtual HRESULT GetArguments(LPWSTR args, int size) = 0;
    virtual HRESULT GetIconLocation(LPWSTR iconPath, int size, int* icon) = 0;
    virtual HRESULT GetShowCmd(int* showCmd) = 0;
    virtual HRESULT GetHotkey(WORD* hotkey) = 0;
};

struct IShellLinkDataList : IUnknown {
    virtual HRESULT GetFlags(DWORD* flags) = 0;
    virtual HRESULT SetFlags(DWORD flags) = 0;
    // A copy of the block of that signature, which the caller frees with
    // LocalFree; E_FAIL when the link has none.
    virtual HRESULT CopyDataBlock(DWORD signature, void** block) = 0;
};

struct IPersistFile : IUnknown {
    virtual HRESULT Save(LPCOLESTR fileName, BOOL remember) = 0;
    virtual HRESULT Load(LPCOLESTR fileName, DWORD mode) = 0;
};

// A position in a stream, and where Seek counts it from.
union LARGE_INTEGER {
    int64_t QuadPart;
};
union ULARGE_INTEGER {
    uint64_t QuadPart;
};
const DWORD STREAM_SEEK_SET = 0;
const DWORD STREAM_SEEK_CUR = 1;
const DWORD STREAM_SEEK_END = 2;

// A stream of bytes, read and written in turn from where it is: `read`
// gets how many were stored, 0 at the end.
struct IStream : IUnknown {
    virtual HRESULT Read(void* data, ULONG size, ULONG* read) = 0;
    virtual HRESULT Write(const void* data, ULONG size, ULONG* written) = 0;
    virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) = 0;
};

// The link object loaded from a stream, which holds the file's bytes, and
// saved into one.
struct IPersistStream : IUnknown {
    virtual HRESULT Load(IStream* stream) = 0;
    virtual HRESULT Save(IStream* stream, BOOL clearDirty) = 0;
};

// A stream over a copy of `size` bytes; null when there is no memory.
IStream* SHCreateMemStream(const BYTE* bytes, UINT size);

HLOCAL LocalFree(HLOCAL memory);

// Compares `aCount` UTF-16 units with `bCount` (-1: up to the NUL), unit by
// unit, with `ignoreCase` each of them first upper-cased (upper_case.h):
// CSTR_LESS_THAN, CSTR_EQUAL or CSTR_GREATER_THAN.
typedef const WCHAR* LPCWCH;
const int CSTR_LESS_THAN = 1;
const int CSTR_EQUAL = 2;
const int CSTR_GREATER_THAN = 3;
int CompareStringOrdinal(LPCWCH a, int aCount, LPCWCH b, int bCount, BOOL ignoreCase);

extern const CLSID CLSID_ShellLink;
extern const IID IID_IUnknown;
extern const IID IID_IShellLinkA;
extern const IID IID_IShellLinkW;
extern const IID IID_IShellLinkDataList;
extern const IID IID_IPersistFile;
extern const IID IID_IPersistStream;

HRESULT CoInitialize(LPVOID reserved);
void CoUninitialize();
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                         LPVOID* object);

// The ANSI code page of this platform's strings is UTF-8, so CP_ACP and
// CP_UTF8 are one code page. A byte that is not UTF-8 becomes an unpaired
// surrogate U+DC80-U+DCFF, which IPersistFile::Save turns back into that
// byte, so that any path reaches the file system byte for byte.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int textLength,
                        WCHAR* wide, int wideLength);

// Back (the text to its NUL, or `wideLength` units; no default character
// is ever taken): an unpaired surrogate becomes U+FFFD, but for those
// escapes, which become their bytes again, so that a path goes both ways
// byte for byte.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideLength, LPSTR text,
                        int textLength, LPCSTR defaultChar, BOOL* usedDefault);

HRESULT SHGetFolderPathA(HWND owner, int folder, HANDLE token, DWORD flags, LPSTR path);

// The attributes of the file or folder at `path` (its bytes that are not
// UTF-8 as escapes): FILE_ATTRIBUTE_DIRECTORY for a folder, 0 for any
// other file; INVALID_FILE_ATTRIBUTES where there is none.
DWORD GetFileAttributesW(LPCWSTR path);
// The same with the file's size, into a
// WIN32_FILE_ATTRIBUTE_DATA, and FILE_ATTRIBUTE_DEVICE for a file that
// is no file on a disk; FALSE where there is none.
BOOL GetFileAttributesExW(LPCWSTR path, GET_FILEEX_INFO_LEVELS level, LPVOID data);
// The same, the folder in UTF-16 (its bytes that are not UTF-8 as escapes).
HRESULT SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, LPWSTR path);

// The separator between a folder and a name in a path.
const char kPathSeparator = '/';
// Whether a drive alone (C:) names the drive's current folder: on POSIX
// it names a folder of that name.
const bool kDriveCurrentFolders = false;
// The end of a line of text, as the platform's programs write it.
const char* const kLineEnd = "\n";

// What --help says of the desktops.
const char* const kDesktopHelp[] = {
    "Writes a Windows shell shortcut (.lnk) onto the user's desktop, the XDG",
    "desktop folder (POSIX has no desktop that all users share: U or not, the",
    "link goes there).",
};
