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

#include <cstdlib>
#include <cstring>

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

// CreateFileW of a name in UTF-8, as the wide command line gives it.
HANDLE CreateNamedFile(const char* name, DWORD access, DWORD disposition, DWORD flags) {
    const int units = MultiByteToWideChar(CP_UTF8, 0, name, -1, nullptr, 0);
    wchar_t* wide = units > 0 ? static_cast<wchar_t*>(std::malloc(static_cast<size_t>(units) * sizeof(wchar_t)))
                              : nullptr;
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (wide != nullptr && MultiByteToWideChar(CP_UTF8, 0, name, -1, wide, units) == units)
        handle = CreateFileW(wide, access, 0, nullptr, disposition, flags, nullptr);
    std::free(wide);
    return handle;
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
