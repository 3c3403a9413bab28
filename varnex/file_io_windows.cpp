// varnex's own files on Windows, over the held files of
// held_files_windows.cpp: the null device, a modification time kept, and
// the writes of the window loop's pieces.
#include "file_io.h"

#include <windows.h>

namespace {

HANDLE AsHandle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

}  // namespace

bool KeepModificationTime(FileHandle input, FileHandle output) {
    if (GetFileType(AsHandle(output)) != FILE_TYPE_DISK) return true;
    FILETIME written;
    return GetFileTime(AsHandle(input), nullptr, nullptr, &written) &&
           SetFileTime(AsHandle(output), nullptr, nullptr, &written);
}

bool OpenNullOutput(FileHandle* file) {
    const HANDLE handle = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    *file = reinterpret_cast<FileHandle>(handle);
    return true;
}

// Windows has no gathering write for ordinary handles: one WriteFile (or
// more) per piece.
bool WriteAllPieces(FileHandle file, const Piece* pieces, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (!WriteAll(file, pieces[i].bytes, pieces[i].size)) return false;
    return true;
}
