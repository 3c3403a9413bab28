#include "scripted_files.h"

#include <chrono>
#include <thread>

namespace {

ScriptedFile* File(FileHandle handle) { return reinterpret_cast<ScriptedFile*>(handle); }

void Wait(const ScriptedFile& file) {
    if (file.delayMicroseconds != 0)
        std::this_thread::sleep_for(std::chrono::microseconds(file.delayMicroseconds));
}

}  // namespace

// A read moves the bytes before the failing one; the read that would move
// that one fails.
int64_t ReadSome(FileHandle handle, unsigned char* buffer, size_t size) {
    ScriptedFile* file = File(handle);
    Wait(*file);
    if (file->position >= file->bytes.size()) return 0;
    if (file->position == file->failAt) return -1;
    size_t count = file->bytes.size() - file->position;
    if (count > size) count = size;
    if (count > file->chunk) count = file->chunk;
    if (file->failAt > file->position && file->failAt - file->position < count)
        count = static_cast<size_t>(file->failAt - file->position);
    file->bytes.copy(reinterpret_cast<char*>(buffer), count, file->position);
    file->position += count;
    return static_cast<int64_t>(count);
}

// A write that reaches the failing byte keeps the bytes before it, as a
// disk that fills up does.
bool WriteAll(FileHandle handle, const unsigned char* bytes, size_t size) {
    ScriptedFile* file = File(handle);
    while (size > 0) {
        Wait(*file);
        size_t count = size < file->chunk ? size : file->chunk;
        const uint64_t end = file->bytes.size();
        const bool fails = file->failAt < end + count;
        if (fails) count = static_cast<size_t>(file->failAt - end);
        file->bytes.append(reinterpret_cast<const char*>(bytes), count);
        if (fails) return false;
        bytes += count;
        size -= count;
    }
    return true;
}

// A gathering write: one call moves up to `chunk` bytes across the pieces,
// and the call that reaches the failing byte keeps the bytes before it.
bool WriteAllPieces(FileHandle handle, const Piece* pieces, size_t count) {
    ScriptedFile* file = File(handle);
    ++file->pieceWrites;
    size_t i = 0, skip = 0;  // the next piece, and the bytes of it written
    while (i < count) {
        Wait(*file);
        for (size_t room = file->chunk; i < count && room > 0;) {
            size_t take = pieces[i].size - skip;
            if (take > room) take = room;
            const bool fails = file->failAt < file->bytes.size() + take;
            if (fails) take = static_cast<size_t>(file->failAt - file->bytes.size());
            file->bytes.append(reinterpret_cast<const char*>(pieces[i].bytes + skip), take);
            if (fails) return false;
            room -= take;
            skip += take;
            if (skip == pieces[i].size) {
                ++i;
                skip = 0;
            }
        }
    }
    return true;
}
