// Exclusive use on Windows: both files are opened with a share mode that
// denies reading and writing to every other opener. The same file named
// twice, under any spelling or through a link, cannot be opened the second
// time, so the output is never emptied when it is the input.
//
// A shell's redirection of standard output holds its file the same way,
// but a handle that a caller passes down without share modes (Wine's
// standard output from a POSIX shell) does not: the file standard output
// writes to is also told by its volume and file index.
#include "held_files.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>

#include "ending.h"

namespace {

HANDLE AsHandle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

// ReadFile and WriteFile take 32-bit counts.
const size_t kMaxTransfer = 1u << 30;

// Whether two handles are one file: by volume and file index, where the
// platform tells both. Wine tells neither for a handle that wraps a
// descriptor of its host, such as the standard output that a POSIX shell
// redirected; it tells the file id, with the volume as 0, and the times,
// which must then all match as well.
bool SameFile(HANDLE a, HANDLE b) {
    BY_HANDLE_FILE_INFORMATION x, y;
    if (GetFileInformationByHandle(a, &x) && GetFileInformationByHandle(b, &y))
        return x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
               x.nFileIndexLow == y.nFileIndexLow;
    FILE_ID_INFO xId, yId;
    if (!GetFileInformationByHandleEx(a, FileIdInfo, &xId, sizeof xId) ||
        !GetFileInformationByHandleEx(b, FileIdInfo, &yId, sizeof yId) ||
        std::memcmp(&xId.FileId, &yId.FileId, sizeof xId.FileId) != 0)
        return false;
    if (xId.VolumeSerialNumber != 0 && yId.VolumeSerialNumber != 0)
        return xId.VolumeSerialNumber == yId.VolumeSerialNumber;
    FILE_BASIC_INFO xTimes, yTimes;
    return GetFileInformationByHandleEx(a, FileBasicInfo, &xTimes, sizeof xTimes) &&
           GetFileInformationByHandleEx(b, FileBasicInfo, &yTimes, sizeof yTimes) &&
           xTimes.CreationTime.QuadPart == yTimes.CreationTime.QuadPart &&
           xTimes.LastWriteTime.QuadPart == yTimes.LastWriteTime.QuadPart &&
           xTimes.ChangeTime.QuadPart == yTimes.ChangeTime.QuadPart;
}

// Whether two pipes are one, where the platform gives them file ids: Wine
// gives a FIFO of its host its inode, and no volume or times to go with
// it. Two pipes of two file systems that share an inode number are taken
// for one, and refused: no byte is lost for it.
bool SamePipe(HANDLE a, HANDLE b) {
    FILE_ID_INFO x, y;
    const FILE_ID_128 none = {};
    return GetFileInformationByHandleEx(a, FileIdInfo, &x, sizeof x) &&
           GetFileInformationByHandleEx(b, FileIdInfo, &y, sizeof y) &&
           std::memcmp(&x.FileId, &none, sizeof none) != 0 && std::memcmp(&x.FileId, &y.FileId, sizeof x.FileId) == 0;
}

// Whether `file` is the disk file or the pipe that standard output writes
// to, where the report lines go. A character device keeps nothing to mix.
bool IsTheReport(HANDLE file) {
    const HANDLE report = GetStdHandle(STD_OUTPUT_HANDLE);
    if (report == nullptr || report == INVALID_HANDLE_VALUE) return false;
    const DWORD type = GetFileType(report);
    if (GetFileType(file) != type) return false;
    return type == FILE_TYPE_DISK ? SameFile(report, file) : type == FILE_TYPE_PIPE && SamePipe(report, file);
}

// Windows refuses to empty a hidden or a system file on creating it
// (CreateFile with CREATE_ALWAYS, as cmd's > does), so such a file is not
// written over; told here, since Wine as root would write over it.
bool IsHiddenOrSystem(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info;
    return GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
           (info.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
}

// A name in UTF-8, as the wide command line gives it, in UTF-16, in a
// block the caller frees; null when it cannot be converted.
wchar_t* Widened(const char* name) {
    const int units = MultiByteToWideChar(CP_UTF8, 0, name, -1, nullptr, 0);
    wchar_t* wide = units > 0 ? static_cast<wchar_t*>(std::malloc(static_cast<size_t>(units) * sizeof(wchar_t)))
                              : nullptr;
    if (wide != nullptr && MultiByteToWideChar(CP_UTF8, 0, name, -1, wide, units) != units) {
        std::free(wide);
        wide = nullptr;
    }
    return wide;
}

// CreateFileW of a name in UTF-8.
HANDLE CreateNamedFile(const char* name, DWORD access, DWORD disposition, DWORD flags, DWORD share = 0) {
    wchar_t* wide = Widened(name);
    const HANDLE handle =
        wide != nullptr ? CreateFileW(wide, access, share, nullptr, disposition, flags, nullptr) : INVALID_HANDLE_VALUE;
    std::free(wide);
    return handle;
}

// A standard handle of its own, which the caller may close.
bool Duplicate(DWORD which, FileHandle* file) {
    const HANDLE process = GetCurrentProcess();
    HANDLE copy = nullptr;
    const HANDLE standard = GetStdHandle(which);
    if (standard == nullptr || standard == INVALID_HANDLE_VALUE ||
        !DuplicateHandle(process, standard, process, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return false;
    *file = reinterpret_cast<FileHandle>(copy);
    return true;
}

}  // namespace

bool OpenExclusiveInput(const char* name, FileHandle* file) {
    // Without FILE_FLAG_BACKUP_SEMANTICS a directory does not open.
    const HANDLE handle = CreateNamedFile(name, GENERIC_READ, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN);
    if (handle == INVALID_HANDLE_VALUE) return false;
    if (IsTheReport(handle)) {
        CloseHandle(handle);
        return false;
    }
    *file = reinterpret_cast<FileHandle>(handle);
    return true;
}

bool OpenExclusiveOutput(const char* name, FileHandle, FileHandle* file) {
    // The share check comes with the open; the file is emptied only once
    // it is known not to be standard output's, nor hidden or a system file.
    const HANDLE handle = CreateNamedFile(name, GENERIC_WRITE, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL);
    if (handle == INVALID_HANDLE_VALUE) return false;
    if (IsTheReport(handle) || IsHiddenOrSystem(handle) ||
        (GetFileType(handle) == FILE_TYPE_DISK && !SetEndOfFile(handle))) {
        CloseHandle(handle);
        return false;
    }
    *file = reinterpret_cast<FileHandle>(handle);
    return true;
}

bool OpenStandardInput(FileHandle* file) {
    if (!Duplicate(STD_INPUT_HANDLE, file)) return false;
    if (IsTheReport(AsHandle(*file))) {
        CloseHandle(AsHandle(*file));
        return false;
    }
    return true;
}

bool OpenStandardOutput(FileHandle input, FileHandle* file) {
    if (!Duplicate(STD_OUTPUT_HANDLE, file)) return false;
    const DWORD type = GetFileType(AsHandle(*file));
    const bool same = type == GetFileType(AsHandle(input)) &&
                      (type == FILE_TYPE_DISK ? SameFile(AsHandle(input), AsHandle(*file))
                                              : type == FILE_TYPE_PIPE && SamePipe(AsHandle(input), AsHandle(*file)));
    if (same) {
        CloseHandle(AsHandle(*file));
        return false;
    }
    return true;
}

int64_t ReadSome(FileHandle file, unsigned char* buffer, size_t size) {
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(size < kMaxTransfer ? size : kMaxTransfer);
    if (ReadFile(AsHandle(file), buffer, want, &got, nullptr)) return got;
    // The writer of a pipe has closed it: the end of the input.
    return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
}

bool WriteAll(FileHandle file, const unsigned char* bytes, size_t size) {
    while (size > 0) {
        DWORD put = 0;
        const DWORD want = static_cast<DWORD>(size < kMaxTransfer ? size : kMaxTransfer);
        if (!WriteFile(AsHandle(file), bytes, want, &put, nullptr) || put == 0) return false;
        bytes += put;
        size -= put;
    }
    return true;
}

bool CloseFile(FileHandle file) {
    return CloseHandle(AsHandle(file)) != 0;
}

bool IsStandardOutputFile(const char* name) {
    // Opened for its attributes only, sharing everything, so that a file
    // that the shell's redirection holds opens too.
    const HANDLE handle = CreateNamedFile(name, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool report = IsTheReport(handle);
    CloseHandle(handle);
    return report;
}

// Replacing a file where it lies: a new file is made beside it, given what
// the file has (its security, attributes and creation time, as
// ReplaceFileW would give them), flushed, and put in the file's place by
// one rename, MoveFileExW's, which a reader of the name never sees half
// done. ReplaceFileW is not used: it moves the file aside and deletes it
// before it renames the new file in, so that for a moment the name leads
// nowhere, and where it fails in between, the data is left only under the
// new file's name. Paths here are whole and begin with "\\?\", so that no
// call cuts them at MAX_PATH or drops a trailing dot or space; a name
// given with "\\?\" is taken as it stands.
namespace {

struct Replacement {
    wchar_t* file;                   // the file's path, its last part as its folder has it
    wchar_t* next;                   // the new file's path
    BY_HANDLE_FILE_INFORMATION was;  // the file, as it was examined
    BY_HANDLE_FILE_INFORMATION made; // the new file, once it is flushed
};

void Forget(Replacement* r) {
    std::free(r->file);
    std::free(r->next);
    delete r;
}

bool StartsWith(const wchar_t* text, const wchar_t* start) {
    return std::wcsncmp(text, start, std::wcslen(start)) == 0;
}

wchar_t* NewUnits(size_t units) { return static_cast<wchar_t*>(std::malloc(units * sizeof(wchar_t))); }

// The path that every call here is given, in a block the caller frees;
// null when the name has none. A device's name, such as NUL or COM1, is
// made "\\.\NUL", which stays as it is.
wchar_t* InPlacePath(const char* name) {
    wchar_t* wide = Widened(name);
    if (wide == nullptr || StartsWith(wide, L"\\\\?\\")) return wide;
    const DWORD units = GetFullPathNameW(wide, 0, nullptr, nullptr);
    wchar_t* full = units > 0 ? NewUnits(units) : nullptr;
    const bool got = full != nullptr && GetFullPathNameW(wide, units, full, nullptr) + 1 == units;
    std::free(wide);
    if (!got) {
        std::free(full);
        return nullptr;
    }
    if (StartsWith(full, L"\\\\.\\") || StartsWith(full, L"\\\\?\\")) return full;
    // C:\dir\name becomes \\?\C:\dir\name, and \\server\share\name
    // becomes \\?\UNC\server\share\name.
    const bool unc = StartsWith(full, L"\\\\");
    const wchar_t* prefix = unc ? L"\\\\?\\UNC" : L"\\\\?\\";
    const size_t prefixUnits = std::wcslen(prefix), skip = unc ? 1 : 0;
    wchar_t* path = NewUnits(prefixUnits + units - skip);
    if (path != nullptr) {
        std::memcpy(path, prefix, prefixUnits * sizeof(wchar_t));
        std::memcpy(path + prefixUnits, full + skip, (units - skip) * sizeof(wchar_t));
    }
    std::free(full);
    return path;
}

// A device of the \\.\ namespace itself (\\.\NUL, \\.\CON, \\.\COM1): it
// is not opened at all.
bool IsDevice(const wchar_t* path) {
    return StartsWith(path, L"\\\\.\\") && std::wcschr(path + 4, L'\\') == nullptr;
}

// The last part of a path.
const wchar_t* LeafOf(const wchar_t* path) {
    const wchar_t* slash = std::wcsrchr(path, L'\\');
    return slash != nullptr ? slash + 1 : path;
}

bool SameName(const wchar_t* a, const wchar_t* b) {
    return CompareStringOrdinal(a, -1, b, -1, TRUE) == CSTR_EQUAL;
}

bool SameIdentity(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

// Opens what a path leads to for its attributes only, which tells its
// type and attributes without reading or writing it (a FIFO or a device
// opened for those may wait, or act), whoever holds it; a link itself
// rather than its target.
HANDLE Probe(const wchar_t* path) {
    return CreateFileW(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// What the path leads to, and whether it may be changed in place.
InPlaceStatus Examine(const wchar_t* path, BY_HANDLE_FILE_INFORMATION* info) {
    if (IsDevice(path)) return kInPlaceNotAFile;
    const HANDLE probe = Probe(path);
    if (probe == INVALID_HANDLE_VALUE) return kInPlaceNoInput;
    InPlaceStatus status = kInPlaceOpened;
    if (GetFileType(probe) != FILE_TYPE_DISK)
        status = kInPlaceNotAFile;
    else if (!GetFileInformationByHandle(probe, info) || (info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        status = kInPlaceNoInput;
    else if (info->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        status = kInPlaceSymbolicLink;
    else if (info->dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
        status = kInPlaceHidden;
    else if (info->dwFileAttributes & FILE_ATTRIBUTE_READONLY)
        status = kInPlaceNotWritable;
    else if (info->nNumberOfLinks > 1)
        status = kInPlaceLinkedTwice;
    CloseHandle(probe);
    return status;
}

// Holds the file examined, for no other opener, and for writing and
// deleting too, which tells whether its security lets the user replace it.
InPlaceStatus Hold(const Replacement& r, HANDLE* input) {
    *input = CreateFileW(r.file, GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (*input == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_ACCESS_DENIED ? kInPlaceNotWritable : kInPlaceNoInput;
    BY_HANDLE_FILE_INFORMATION held;
    if (!GetFileInformationByHandle(*input, &held) || !SameIdentity(held, r.was) || IsTheReport(*input)) {
        CloseHandle(*input);
        *input = INVALID_HANDLE_VALUE;
        return kInPlaceNoInput;
    }
    return kInPlaceOpened;
}

// The file's path with its last part as its folder has it, in a block the
// caller frees: the long name, in its own case, for a name given in
// another case or as its 8.3 name, so that the rename keeps the file's
// name. Where the folder cannot be listed, the name as given.
wchar_t* AsTheFolderHasIt(const wchar_t* path) {
    const wchar_t* leaf = LeafOf(path);
    WIN32_FIND_DATAW found;
    const wchar_t* name = leaf;
    const HANDLE search = FindFirstFileW(path, &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (SameName(found.cFileName, leaf) || SameName(found.cAlternateFileName, leaf)) {
                name = found.cFileName;
                break;
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    const size_t folderUnits = static_cast<size_t>(leaf - path), nameUnits = std::wcslen(name);
    wchar_t* own = NewUnits(folderUnits + nameUnits + 1);
    if (own != nullptr) {
        std::memcpy(own, path, folderUnits * sizeof(wchar_t));
        std::memcpy(own + folderUnits, name, (nameUnits + 1) * sizeof(wchar_t));
    }
    return own;
}

// A wide name in UTF-8, as the ending takes it, in a block the caller
// frees; null when it cannot be converted.
char* Narrowed(const wchar_t* wide) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    char* name = bytes > 0 ? static_cast<char*>(std::malloc(static_cast<size_t>(bytes))) : nullptr;
    if (name != nullptr && WideCharToMultiByte(CP_UTF8, 0, wide, -1, name, bytes, nullptr, nullptr) != bytes) {
        std::free(name);
        name = nullptr;
    }
    return name;
}

// Where a name does not fit, how much of the file's name the new file's
// may keep: first as much as leaves room in the volume's longest name for
// the suffix, then a third of what was kept (a name within the longest
// that the volume tells may still be too long for it: Wine counts a Unix
// file system's names in UTF-8 bytes). Zero when there is nothing to cut.
size_t CutTo(HANDLE input, size_t kept, size_t suffixUnits, bool* asked) {
    DWORD longest = 0;
    if (!*asked && GetVolumeInformationByHandleW(input, nullptr, 0, nullptr, &longest, nullptr, nullptr, 0) &&
        longest > suffixUnits && longest - suffixUnits < kept) {
        *asked = true;
        return longest - suffixUnits;
    }
    *asked = true;
    return kept / 3;
}

// The new file beside the file: the file's name, cut where the name with
// ".varnex-" and six hex digits does not fit, then those; made anew (never
// over another file), with an ending removing it from its creation on. It
// is shared for deletion only, which the ending needs while it is open.
HANDLE CreateNext(Replacement* r, HANDLE input) {
    static unsigned turn = 0;
    const wchar_t* leaf = LeafOf(r->file);
    const size_t folderUnits = static_cast<size_t>(leaf - r->file), leafUnits = std::wcslen(leaf);
    const size_t suffixUnits = 14;  // ".varnex-" and six digits
    size_t room = leafUnits;        // the whole name, which most names leave room for
    bool asked = false;
    r->next = NewUnits(folderUnits + leafUnits + suffixUnits + 1);
    if (r->next == nullptr) return INVALID_HANDLE_VALUE;
    std::memcpy(r->next, r->file, folderUnits * sizeof(wchar_t));
    HANDLE handle = INVALID_HANDLE_VALUE;
    CatchEndings();
    for (int tries = 0; tries < 100 && handle == INVALID_HANDLE_VALUE; ++tries) {
        size_t kept = leafUnits < room ? leafUnits : room;
        if (kept < leafUnits && kept > 0 && IS_HIGH_SURROGATE(leaf[kept - 1])) --kept;  // never half a pair
        std::memcpy(r->next + folderUnits, leaf, kept * sizeof(wchar_t));
        const unsigned tag = (GetCurrentProcessId() * 2654435761u + GetTickCount() + ++turn * 40503u) & 0xFFFFFFu;
        std::swprintf(r->next + folderUnits + kept, suffixUnits + 1, L".varnex-%06x", tag);
        char* removable = Narrowed(r->next);
        if (removable == nullptr) break;
        HoldEndings();
        handle = CreateFileW(r->next, GENERIC_WRITE | FILE_READ_ATTRIBUTES | WRITE_DAC, FILE_SHARE_DELETE, nullptr,
                             CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        const DWORD error = GetLastError();
        RemoveOnEnding(handle != INVALID_HANDLE_VALUE ? removable : nullptr);
        LetEndings();
        std::free(removable);
        if (handle != INVALID_HANDLE_VALUE || error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
        // A name too long: NTFS says it is invalid, Wine that its path is
        // not found.
        const bool tooLong = error == ERROR_FILENAME_EXCED_RANGE || error == ERROR_INVALID_NAME ||
                             error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        room = tooLong ? CutTo(input, kept, suffixUnits, &asked) : 0;
        if (room == 0) break;
    }
    if (handle == INVALID_HANDLE_VALUE) RestoreEndings();
    return handle;
}

void RemoveNext(const Replacement& r) {
    HoldEndings();
    DeleteFileW(r.next);
    RemoveOnEnding(nullptr);
    LetEndings();
    RestoreEndings();
}

// The security calls, found where they are implemented: kernelbase.dll
// (Windows 7 and later, and Wine), which every process has loaded, else
// advapi32.dll. Linking advapi32 would load it at every start, which under
// Wine costs a short run more than the rest of the replacing.
struct SecurityCalls {
    decltype(&GetKernelObjectSecurity) get;
    decltype(&SetKernelObjectSecurity) set;
    decltype(&GetSecurityDescriptorDacl) dacl;
    decltype(&GetSecurityDescriptorControl) control;
    decltype(&GetAclInformation) aclSize;
};

template <typename Call>
bool Find(const char* name, Call* call) {
    HMODULE module = GetModuleHandleW(L"kernelbase.dll");
    FARPROC found = module != nullptr ? GetProcAddress(module, name) : nullptr;
    if (found == nullptr && (module = LoadLibraryW(L"advapi32.dll")) != nullptr) found = GetProcAddress(module, name);
    *call = reinterpret_cast<Call>(reinterpret_cast<void*>(found));
    return found != nullptr;
}

bool FindSecurityCalls(SecurityCalls* calls) {
    return Find("GetKernelObjectSecurity", &calls->get) && Find("SetKernelObjectSecurity", &calls->set) &&
           Find("GetSecurityDescriptorDacl", &calls->dacl) && Find("GetSecurityDescriptorControl", &calls->control) &&
           Find("GetAclInformation", &calls->aclSize);
}

// A handle's security descriptor, its DACL only, in a block the caller
// frees; null when it cannot be read.
void* DaclOf(const SecurityCalls& calls, HANDLE file) {
    DWORD size = 0;
    calls.get(file, DACL_SECURITY_INFORMATION, nullptr, 0, &size);
    void* descriptor = size > 0 ? std::malloc(size) : nullptr;
    if (descriptor != nullptr && !calls.get(file, DACL_SECURITY_INFORMATION, descriptor, size, &size)) {
        std::free(descriptor);
        descriptor = nullptr;
    }
    return descriptor;
}

// Whether two descriptors hold the same DACL, protected from the folder's
// inheritance alike.
bool SameDacl(const SecurityCalls& calls, void* a, void* b) {
    BOOL aPresent, bPresent, aDefaulted, bDefaulted;
    PACL aAcl, bAcl;
    SECURITY_DESCRIPTOR_CONTROL aControl, bControl;
    DWORD revision;
    if (!calls.dacl(a, &aPresent, &aAcl, &aDefaulted) || !calls.dacl(b, &bPresent, &bAcl, &bDefaulted) ||
        !calls.control(a, &aControl, &revision) || !calls.control(b, &bControl, &revision))
        return false;
    if (aPresent != bPresent || ((aControl ^ bControl) & SE_DACL_PROTECTED) != 0) return false;
    if (!aPresent || (aAcl == nullptr && bAcl == nullptr)) return true;
    ACL_SIZE_INFORMATION aSize, bSize;
    return aAcl != nullptr && bAcl != nullptr && calls.aclSize(aAcl, &aSize, sizeof aSize, AclSizeInformation) &&
           calls.aclSize(bAcl, &bSize, sizeof bSize, AclSizeInformation) && aAcl->AclRevision == bAcl->AclRevision &&
           aSize.AceCount == bSize.AceCount && aSize.AclBytesInUse == bSize.AclBytesInUse &&
           std::memcmp(aAcl + 1, bAcl + 1, aSize.AclBytesInUse - sizeof(ACL)) == 0;
}

// The file's DACL on the new file, before a byte is written, where the
// two differ (the file's own entries, or its protection from the folder's):
// the new file is then open to whom the file was, no more and no fewer.
bool KeepSecurity(HANDLE input, HANDLE next) {
    SecurityCalls calls;
    if (!FindSecurityCalls(&calls)) return false;
    void* was = DaclOf(calls, input);
    void* made = DaclOf(calls, next);
    const bool kept = was != nullptr && made != nullptr &&
                      (SameDacl(calls, was, made) || calls.set(next, DACL_SECURITY_INFORMATION, was));
    std::free(was);
    std::free(made);
    return kept;
}

LARGE_INTEGER Quad(const FILETIME& time) {
    LARGE_INTEGER quad;
    quad.LowPart = time.dwLowDateTime;
    quad.HighPart = static_cast<LONG>(time.dwHighDateTime);
    return quad;
}

// The file's attributes and creation time on the new file, and with
// `keepDate` its modification time. The archive bit is set whatever the
// file had: its content has changed since any backup.
bool KeepAttributesAndTimes(HANDLE next, const BY_HANDLE_FILE_INFORMATION& was, bool keepDate) {
    const DWORD settable = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                           FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    FILE_BASIC_INFO basic = {};  // a time of 0 is left as it is
    basic.CreationTime = Quad(was.ftCreationTime);
    if (keepDate) basic.LastWriteTime = Quad(was.ftLastWriteTime);
    basic.FileAttributes = (was.dwFileAttributes & settable) | FILE_ATTRIBUTE_ARCHIVE;
    return SetFileInformationByHandle(next, FileBasicInfo, &basic, sizeof basic) != 0;
}

// Whether the file's name leads to the new file: a rename that reports a
// failure may have been done all the same, and the new file is then the
// only copy, which must not be deleted.
bool TookItsPlace(const wchar_t* path, const BY_HANDLE_FILE_INFORMATION& made) {
    const HANDLE probe = Probe(path);
    BY_HANDLE_FILE_INFORMATION now;
    const bool took =
        probe != INVALID_HANDLE_VALUE && GetFileInformationByHandle(probe, &now) && SameIdentity(now, made);
    if (probe != INVALID_HANDLE_VALUE) CloseHandle(probe);
    return took;
}

}  // namespace

InPlaceStatus OpenInPlace(const char* name, InPlaceFile* file) {
    Replacement* r = new (std::nothrow) Replacement{InPlacePath(name), nullptr, {}, {}};
    if (r == nullptr || r->file == nullptr) {
        if (r != nullptr) Forget(r);
        return kInPlaceNoInput;
    }
    InPlaceStatus status = Examine(r->file, &r->was);
    HANDLE input = INVALID_HANDLE_VALUE, next = INVALID_HANDLE_VALUE;
    if (status == kInPlaceOpened) status = Hold(*r, &input);
    if (status == kInPlaceOpened) {
        wchar_t* own = AsTheFolderHasIt(r->file);
        std::free(r->file);
        r->file = own;
        if (own == nullptr) status = kInPlaceNoNewFile;
    }
    if (status == kInPlaceOpened && (next = CreateNext(r, input)) == INVALID_HANDLE_VALUE) status = kInPlaceNoNewFile;
    if (status == kInPlaceOpened && !KeepSecurity(input, next)) {
        CloseHandle(next);
        RemoveNext(*r);
        status = kInPlaceNoNewFile;
    }
    if (status != kInPlaceOpened) {
        if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
        Forget(r);
        return status;
    }
    file->input = reinterpret_cast<FileHandle>(input);
    file->output = reinterpret_cast<FileHandle>(next);
    file->state = r;
    return kInPlaceOpened;
}

// Each file is flushed by itself (Windows has no flush of a volume that
// a user may ask for): one file waits at a time.
size_t InPlaceBatchSize() { return 1; }

InPlaceStatus FinishInPlace(InPlaceFile* file, bool keepDate) {
    Replacement* r = static_cast<Replacement*>(file->state);
    const HANDLE next = AsHandle(file->output);
    if (KeepAttributesAndTimes(next, r->was, keepDate) && FlushFileBuffers(next) &&
        GetFileInformationByHandle(next, &r->made))
        return kInPlaceOpened;
    AbandonInPlace(file);
    return kInPlaceNotReplaced;
}

void FlushInPlace(InPlaceFile*, size_t) {}

namespace {

// The file's old bytes kept under its name and `suffix` too, replacing an
// older file of that name: a second name of the file, made under a name
// of its own and then renamed there, so that an older backup stays whole
// until the new one takes its place. While endings are held.
bool KeepBackup(const Replacement& r, const char* suffix) {
    wchar_t* ending = Widened(suffix);
    const size_t units = std::wcslen(r.next);
    wchar_t* second = NewUnits(units + 1);
    wchar_t* backup = ending != nullptr ? NewUnits(std::wcslen(r.file) + std::wcslen(ending) + 1) : nullptr;
    bool made = false;
    if (second != nullptr && backup != nullptr) {
        std::memcpy(second, r.next, (units + 1) * sizeof(wchar_t));
        std::wcscpy(backup, r.file);
        std::wcscat(backup, ending);
        // The new file's name with other digits at its end.
        for (unsigned tries = 1; tries <= 100 && !made; ++tries) {
            const unsigned tag = (GetCurrentProcessId() * 2654435761u + GetTickCount() + tries * 69069u) & 0xFFFFFFu;
            std::swprintf(second + units - 6, 7, L"%06x", tag);
            made = CreateHardLinkW(second, r.file, nullptr) != 0;
            if (!made && GetLastError() != ERROR_ALREADY_EXISTS) break;
        }
    }
    bool kept = made && MoveFileExW(second, backup, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (made && !kept) DeleteFileW(second);
    std::free(ending);
    std::free(second);
    std::free(backup);
    return kept;
}

}  // namespace

InPlaceStatus TakePlaceInPlace(InPlaceFile* file, const char* backupSuffix) {
    Replacement* r = static_cast<Replacement*>(file->state);
    bool done = CloseHandle(AsHandle(file->output)) != 0;
    // A file held open cannot be renamed over: this run lets it go first.
    CloseHandle(AsHandle(file->input));
    HoldEndings();
    const bool backedUp = !done || backupSuffix == nullptr || KeepBackup(*r, backupSuffix);
    done = done && backedUp;
    if (done && !MoveFileExW(r->next, r->file, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        done = TookItsPlace(r->file, r->made);
    if (!done) DeleteFileW(r->next);
    RemoveOnEnding(nullptr);
    LetEndings();
    RestoreEndings();
    return done ? kInPlaceReplaced : backedUp ? kInPlaceNotReplaced : kInPlaceNoBackup;
}

void EndInPlace(InPlaceFile* files, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        Forget(static_cast<Replacement*>(files[i].state));
        files[i].state = nullptr;
    }
}

bool IsWaitingInPlace(const char* name, const InPlaceFile* files, size_t count) {
    // Opened for its attributes only, which the held file's sharing allows.
    const HANDLE handle = CreateNamedFile(name, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (handle == INVALID_HANDLE_VALUE) return false;
    bool waiting = false;
    for (size_t i = 0; i < count && !waiting; ++i) waiting = SameFile(handle, AsHandle(files[i].input));
    CloseHandle(handle);
    return waiting;
}

void AbandonInPlace(InPlaceFile* file) {
    Replacement* r = static_cast<Replacement*>(file->state);
    CloseHandle(AsHandle(file->output));
    RemoveNext(*r);
    CloseHandle(AsHandle(file->input));
    Forget(r);
    file->state = nullptr;
}
