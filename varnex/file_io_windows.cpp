// Exclusive use on Windows: both files are opened with a share mode that
// denies reading and writing to every other opener. The same file named
// twice, under any spelling or through a link, cannot be opened the second
// time, so the output is never emptied when it is the input.
#include "file_io.h"

#include <windows.h>

namespace {

HANDLE AsHandle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

// ReadFile and WriteFile take 32-bit counts.
const size_t kMaxTransfer = 1u << 30;

}  // namespace

bool OpenExclusiveInput(const char* name, FileHandle* file) {
    // Without FILE_FLAG_BACKUP_SEMANTICS a directory does not open.
    const HANDLE handle = CreateFileA(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN,
                                      nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    *file = reinterpret_cast<FileHandle>(handle);
    return true;
}

bool OpenExclusiveOutput(const char* name, FileHandle, FileHandle* file) {
    // The share check comes before CREATE_ALWAYS empties the file.
    const HANDLE handle = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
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

bool CloseFile(FileHandle file) {
    return CloseHandle(AsHandle(file)) != 0;
}
