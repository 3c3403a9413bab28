#include "window_loop.h"

#include <cinttypes>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "scan.h"
#include "thread.h"

namespace {

void PrintReport(FILE* report, uint64_t count, size_t windowLength,
                 uint64_t outputLength) {
    std::fprintf(report, "count = %" PRId64 "\n", static_cast<int64_t>(count));
    std::fflush(report);
    std::fprintf(report, "iStringLength = %" PRIu64 "\n", static_cast<uint64_t>(windowLength));
    std::fflush(report);
    std::fprintf(report, "oStringLength = %" PRIu64 "\n", outputLength);
    std::fflush(report);
}

// The kernel copies between its page cache and a buffer fastest when both
// share their alignment within a cache line.
const size_t kAlign = 64;

unsigned char* Aligned(unsigned char* block) {
    return block + (kAlign - reinterpret_cast<uintptr_t>(block) % kAlign) % kAlign;
}

// Grows `*block` to hold `size` bytes at any alignment; its old bytes are
// not kept. It grows by an eighth more where it can, so that windows a
// little longer each time do not each allocate again; pages never touched
// cost no memory.
bool Reserve(unsigned char** block, size_t* capacity, uint64_t size) {
    if (*block != nullptr && size <= *capacity) return true;
    std::free(*block);
    *block = nullptr;
    *capacity = 0;
    if (size > SIZE_MAX / 2) return false;
    for (const uint64_t want : {size + size / 8, size}) {
        *block = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(want) + 2 * kAlign));
        if (*block != nullptr) {
            *capacity = static_cast<size_t>(want);
            return true;
        }
    }
    return false;
}

// Reads until `buffer` holds `want` bytes or the input ends.
bool Fill(FileHandle input, unsigned char* buffer, size_t want, size_t* have) {
    while (*have < want) {
        const int64_t got = ReadSome(input, buffer + *have, want - *have);
        if (got < 0) return false;
        if (got == 0) break;
        *have += static_cast<size_t>(got);
    }
    return true;
}

// A window read and scanned, waiting for its report and its write.
struct Window {
    unsigned char* input = nullptr;  // the buffers, kept for later windows
    size_t inputCapacity = 0;
    unsigned char* output = nullptr;
    size_t outputCapacity = 0;
    uint64_t count = 0;  // what is handed over
    size_t length = 0;
    const unsigned char* bytes = nullptr;
    uint64_t outLength = 0;
};

// The windows in flight take turns with their buffers.
const size_t kWindows = kWindowsInFlight;

// The second half of the single pass, in its order: each window's report,
// then its bytes, window after window, until a write fails. On its own
// thread when that could be started, otherwise run at each hand-over.
struct Writer {
    FileHandle output;
    FILE* report;
    Window* windows;
    Thread thread;
    bool threaded = false;    // the thread runs; otherwise the main thread writes
    std::mutex lock;
    std::condition_variable changed;
    uint64_t handedOver = 0;  // windows handed over
    uint64_t done = 0;        // of them, those reported and written
    bool failed = false;      // a write failed: nothing more is reported or written
    bool stopping = false;    // nothing more will be handed over
};

bool ReportAndWrite(Writer* writer, const Window& window) {
    PrintReport(writer->report, window.count, window.length, window.outLength);
    return WriteAll(writer->output, window.bytes, static_cast<size_t>(window.outLength));
}

void WriteHandedOver(void* argument) {
    Writer* writer = static_cast<Writer*>(argument);
    std::unique_lock<std::mutex> hold(writer->lock);
    for (;;) {
        writer->changed.wait(hold, [writer] {
            return writer->done < writer->handedOver || writer->stopping;
        });
        if (writer->done == writer->handedOver) return;
        const Window& window = writer->windows[(writer->done + 1) % kWindows];
        hold.unlock();
        const bool written = ReportAndWrite(writer, window);
        hold.lock();
        if (!written) {
            writer->failed = true;
            writer->changed.notify_all();
            return;
        }
        ++writer->done;
        writer->changed.notify_all();
    }
}

// What the writer calls (the report's formatting, a write) needs a few
// KiB; this leaves room for a sanitizer's or a debugger's needs too.
const size_t kWriterStack = 256 * 1024;

// Without a thread each window is written as it is handed over.
void StartWriter(Writer* writer) {
    writer->thread.run = WriteHandedOver;
    writer->thread.argument = writer;
    writer->threaded = StartThread(&writer->thread, kWriterStack);
}

// Waits until window `count` may take its buffers, that is until the
// window that had them before is written; false when a write failed.
bool WaitForBuffers(Writer* writer, uint64_t count) {
    if (!writer->threaded) return !writer->failed;
    std::unique_lock<std::mutex> hold(writer->lock);
    writer->changed.wait(hold, [writer, count] {
        return writer->failed || writer->done + kWindows >= count;
    });
    return !writer->failed;
}

// False when a write has failed.
bool HandOver(Writer* writer, uint64_t count) {
    if (!writer->threaded) {
        writer->failed = !ReportAndWrite(writer, writer->windows[count % kWindows]);
        return !writer->failed;
    }
    const std::lock_guard<std::mutex> hold(writer->lock);
    writer->handedOver = count;
    writer->changed.notify_all();
    return !writer->failed;
}

// Lets the writer finish what it was handed and ends its thread; false
// when a write failed.
bool StopWriter(Writer* writer) {
    if (writer->threaded) {
        {
            const std::lock_guard<std::mutex> hold(writer->lock);
            writer->stopping = true;
            writer->changed.notify_all();
        }
        JoinThread(&writer->thread);
        writer->threaded = false;
    }
    return !writer->failed;
}

// Room to record the occurrences the counting pass finds in a window, so
// that building the output copies between them instead of searching
// again: one in every 8 bytes of a full window (512 KiB). A window with
// more is searched again.
const size_t kRecordedOccurrences = kWindowSize / 8;

}  // namespace

WindowResult ProcessWindows(FileHandle input, FileHandle output,
                            const char* oldString, const char* newString,
                            FILE* report, size_t windowSize) {
    const size_t length = std::strlen(oldString);
    const size_t replacementLength = std::strlen(newString);
    // A window must hold one whole occurrence; on the platforms built for,
    // a command-line argument is far shorter than a window anyway.
    if (windowSize < length) windowSize = length;
    const size_t overlap = length - 1;

    OccurrenceRecord record = {nullptr, 0, 0, false, 0};
    OccurrenceRecord* recorded = nullptr;  // none for a one-byte string, or without memory for it
    if (length > 1) {
        record.offsets = static_cast<uint32_t*>(std::malloc(kRecordedOccurrences * sizeof(uint32_t)));
        record.capacity = kRecordedOccurrences;
        if (record.offsets != nullptr) recorded = &record;
    }

    Window windows[kWindows];
    Writer writer;
    writer.output = output;
    writer.report = report;
    writer.windows = windows;

    WindowResult result = kWindowsDone;
    uint64_t windowOffset = 0;             // where the window starts in the input
    uint64_t written = 0;                  // bytes of output so far
    const unsigned char* rest = nullptr;   // bytes read for this window by the one before
    size_t have = 0;                       // of them, or in the buffer once it is filled
    size_t carried = 0;                    // bytes the previous window held too
    size_t start = 0;                      // where the walk resumes in this window
    for (uint64_t count = 1;; ++count) {
        if (!WaitForBuffers(&writer, count)) break;
        // A full window with one more byte read ahead, to tell whether the
        // input goes on; its bytes at their file offset's alignment.
        Window* window = &windows[count % kWindows];
        if (!Reserve(&window->input, &window->inputCapacity, windowSize + length + 1)) {
            result = kNoMemory;
            break;
        }
        unsigned char* const data = Aligned(window->input) + windowOffset % kAlign;
        if (have > 0) std::memcpy(data, rest, have);
        if (!Fill(input, data, carried + windowSize + 1, &have)) {
            result = kReadFailed;
            break;
        }
        // A window takes windowSize bytes when at least that many new bytes
        // remain (then another window follows, except when nothing at all is
        // left after it); otherwise it takes all the rest.
        const size_t fresh = have - carried;
        const bool last = fresh < windowSize || (carried == 0 && fresh == windowSize);
        const size_t n = fresh < windowSize ? have : windowSize;

        size_t stop = 0;
        size_t* stopAt = last ? nullptr : &stop;
        const unsigned char* walk = data + start;
        const uint64_t outLength = CountResultLength(n - start, walk, oldString,
                                                     newString, stopAt, recorded);
        const size_t consumed = last ? n - start : stop;
        // With no occurrence the window's bytes go out as they are; a
        // replacement of another length tells that from the count alone.
        const bool unchanged = outLength == consumed && replacementLength != length;
        window->bytes = walk;
        if (!unchanged) {
            if (!Reserve(&window->output, &window->outputCapacity, outLength)) {
                result = kNoMemory;
                break;
            }
            unsigned char* out = Aligned(window->output) + written % kAlign;
            ReplaceOccurrences(n - start, walk, out, oldString, newString, stopAt, recorded);
            window->bytes = out;
        }
        window->count = count;
        window->length = n;
        window->outLength = outLength;
        if (count == 1 && !last) StartWriter(&writer);
        if (!HandOver(&writer, count)) break;
        written += outLength;
        if (last) break;

        // The next window starts `overlap` bytes before this one ends; the
        // bytes read ahead follow them.
        const size_t next = n - overlap;
        start = start + stop - next;
        have -= next;
        windowOffset += next;
        rest = data + next;
        carried = overlap;
    }
    // A failed write comes first: a single pass would have stopped there,
    // before it read or allocated for the windows after it.
    if (!StopWriter(&writer)) result = kWriteFailed;
    for (Window& window : windows) {
        std::free(window.output);
        std::free(window.input);
    }
    std::free(record.offsets);
    return result;
}
