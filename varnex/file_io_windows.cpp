// Exclusive use on Windows: both files are opened with a share mode that
// denies reading and writing to every other opener. The same file named
// twice, under any spelling or through a link, cannot be opened the second
// time, so the output is never emptied when it is the input.
//
// A shell's redirection of standard output holds its file the same way,
// but a handle that a caller passes down without share modes (Wine's
// standard output from a POSIX shell) does not: the file standard output
// writes to is also told by its volume and file index.
#include "file_io.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The full path of a wide name, in a block the caller frees, taking the
// name's block; null when it has none. ReplaceFileW is given full paths:
// Wine's fails on relative ones.
wchar_t* FullPathOf(wchar_t* wide) {
    const DWORD units = wide != nullptr ? GetFullPathNameW(wide, 0, nullptr, nullptr) : 0;
    wchar_t* full = units > 0 ? static_cast<wchar_t*>(std::malloc(units * sizeof(wchar_t))) : nullptr;
    if (full != nullptr && GetFullPathNameW(wide, units, full, nullptr) + 1 != units) {
        std::free(full);
        full = nullptr;
    }
    std::free(wide);
    return full;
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

bool KeepModificationTime(FileHandle input, FileHandle output) {
    if (GetFileType(AsHandle(output)) != FILE_TYPE_DISK) return true;
    FILETIME written;
    return GetFileTime(AsHandle(input), nullptr, nullptr, &written) &&
           SetFileTime(AsHandle(output), nullptr, nullptr, &written);
}

bool CloseFile(FileHandle file) {
    return CloseHandle(AsHandle(file)) != 0;
}

bool IsStandardOutputFile(const char* name) {
    // Opened for no access, sharing everything, so that a file that the
    // shell's redirection holds opens too.
    const HANDLE handle = CreateNamedFile(name, 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool report = IsTheReport(handle);
    CloseHandle(handle);
    return report;
}

bool OpenNullOutput(FileHandle* file) {
    const HANDLE handle = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    *file = reinterpret_cast<FileHandle>(handle);
    return true;
}

namespace {

// What replacing a file where it lies keeps: its names, in UTF-8 and as
// ReplaceFileW takes them.
struct Replacement {
    wchar_t* path;
    wchar_t* next;
};

void Forget(Replacement* r) {
    std::free(r->path);
    std::free(r->next);
    delete r;
}

// The new file beside the file: its name and ".varnex-" and six hex
// digits, made anew (never over another file), sharing its deletion with
// the ending that removes it.
HANDLE CreateNext(const char* name, Replacement* r) {
    static unsigned turn = 0;
    HANDLE handle = INVALID_HANDLE_VALUE;
    CatchEndings();
    for (int tries = 0; tries < 100 && handle == INVALID_HANDLE_VALUE; ++tries) {
        const unsigned tag = (GetCurrentProcessId() * 2654435761u + GetTickCount() + ++turn * 40503u) & 0xFFFFFFu;
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".varnex-%06x", tag);
        const size_t length = std::strlen(name);
        char* next = static_cast<char*>(std::malloc(length + sizeof suffix));
        if (next == nullptr) break;
        std::memcpy(next, name, length);
        std::memcpy(next + length, suffix, std::strlen(suffix) + 1);
        HoldEndings();
        handle = CreateNamedFile(next, GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, FILE_SHARE_DELETE);
        const bool taken = handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS;
        RemoveOnEnding(handle != INVALID_HANDLE_VALUE ? next : nullptr);
        LetEndings();
        if (handle != INVALID_HANDLE_VALUE) r->next = FullPathOf(Widened(next));
        std::free(next);
        if (handle == INVALID_HANDLE_VALUE && !taken) break;
    }
    if (handle != INVALID_HANDLE_VALUE && r->next == nullptr) {
        CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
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

}  // namespace

InPlaceStatus OpenInPlace(const char* name, InPlaceFile* file) {
    Replacement* r = new (std::nothrow) Replacement{FullPathOf(Widened(name)), nullptr};
    if (r == nullptr || r->path == nullptr) {
        if (r != nullptr) Forget(r);
        return kInPlaceNoInput;
    }
    const DWORD attributes = GetFileAttributesW(r->path);
    InPlaceStatus refused = kInPlaceOpened;
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        refused = kInPlaceNoInput;
    else if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        refused = kInPlaceSymbolicLink;
    else if (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
        refused = kInPlaceHidden;
    else if (attributes & FILE_ATTRIBUTE_READONLY)
        refused = kInPlaceNotWritable;
    // Opened for writing too, which tells whether its security lets the
    // user write it; for no other opener.
    HANDLE input = INVALID_HANDLE_VALUE;
    if (refused == kInPlaceOpened) {
        input = CreateFileW(r->path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (input == INVALID_HANDLE_VALUE) refused = GetLastError() == ERROR_ACCESS_DENIED ? kInPlaceNotWritable : kInPlaceNoInput;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (refused == kInPlaceOpened) {
        if (GetFileType(input) != FILE_TYPE_DISK)
            refused = kInPlaceNotAFile;
        else if (IsTheReport(input) || !GetFileInformationByHandle(input, &info))
            refused = kInPlaceNoInput;
        else if (info.nNumberOfLinks > 1)
            refused = kInPlaceLinkedTwice;
    }
    HANDLE next = INVALID_HANDLE_VALUE;
    if (refused == kInPlaceOpened) {
        next = CreateNext(name, r);
        if (next == INVALID_HANDLE_VALUE) refused = kInPlaceNoNewFile;
    }
    if (refused != kInPlaceOpened) {
        if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
        Forget(r);
        return refused;
    }
    file->input = reinterpret_cast<FileHandle>(input);
    file->output = reinterpret_cast<FileHandle>(next);
    file->state = r;
    return kInPlaceOpened;
}

InPlaceStatus ReplaceInPlace(InPlaceFile* file, bool keepDate) {
    Replacement* r = static_cast<Replacement*>(file->state);
    const HANDLE input = AsHandle(file->input), next = AsHandle(file->output);
    FILETIME written;
    bool done = (!keepDate || (GetFileTime(input, nullptr, nullptr, &written) &&
                               SetFileTime(next, nullptr, nullptr, &written))) &&
                FlushFileBuffers(next);
    done = CloseHandle(next) && done;
    // ReplaceFileW opens the file itself: this run lets it go first. It
    // keeps the file's attributes, security and creation time, and takes
    // the new file's bytes and modification time.
    CloseHandle(input);
    HoldEndings();
    done = done && ReplaceFileW(r->path, r->next, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
    if (!done) DeleteFileW(r->next);
    RemoveOnEnding(nullptr);
    LetEndings();
    RestoreEndings();
    Forget(r);
    file->state = nullptr;
    return done ? kInPlaceReplaced : kInPlaceNotReplaced;
}

void AbandonInPlace(InPlaceFile* file) {
    Replacement* r = static_cast<Replacement*>(file->state);
    CloseHandle(AsHandle(file->output));
    RemoveNext(*r);
    CloseHandle(AsHandle(file->input));
    Forget(r);
    file->state = nullptr;
}

// Windows has no gathering write for ordinary handles: one WriteFile (or
// more) per piece.
bool WriteAllPieces(FileHandle file, const Piece* pieces, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (!WriteAll(file, pieces[i].bytes, pieces[i].size)) return false;
    return true;
}
