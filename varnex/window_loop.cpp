#include "window_loop.h"

#include <algorithm>
#include <cinttypes>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "pages.h"
#include "scan.h"
#include "thread.h"

namespace {

void PrintReport(FILE* report, uint64_t count, size_t windowLength,
                 uint64_t outputLength) {
    if (report == nullptr) return;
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

// A block of `capacity` bytes at any alignment takes this many.
size_t BlockSize(size_t capacity) { return capacity + 2 * kAlign; }

void Release(unsigned char** block, size_t* capacity) {
    FreePages(*block, BlockSize(*capacity));
    *block = nullptr;
    *capacity = 0;
}

// Grows `*block` to hold `size` bytes at any alignment; its old bytes are
// not kept. It grows by an eighth more where it can, so that windows a
// little longer each time do not each allocate again; pages never touched
// cost no memory.
bool Reserve(unsigned char** block, size_t* capacity, uint64_t size) {
    if (*block != nullptr && size <= *capacity) return true;
    Release(block, capacity);
    if (size > SIZE_MAX / 2) return false;
    for (const uint64_t want : {size + size / 8, size}) {
        *block = static_cast<unsigned char*>(AllocatePages(BlockSize(static_cast<size_t>(want))));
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

// The bytes a conversion of line ends reads first, for a mark; a window
// of fewer takes them all the same.
const size_t kMarkLength = 4;

// A window read and scanned, waiting for its report and its write.
struct Window {
    unsigned char* input = nullptr;  // the buffers, kept for later windows
    size_t inputCapacity = 0;
    unsigned char* output = nullptr;
    size_t outputCapacity = 0;
    unsigned char* data = nullptr;  // where its bytes start in the input buffer
    size_t filled = 0;              // bytes read into it, those read ahead too
    bool last = false;              // no window follows
    size_t stop = 0;                // where its walk ended, when one follows
    uint64_t count = 0;             // what is handed over
    size_t length = 0;
    const unsigned char* bytes = nullptr;
    uint64_t outLength = 0;
    uint64_t held = 0;              // bytes of its output buffer, while the writer has it
    bool changes = false;           // its output differs from its bytes
    Piece* pieces = nullptr;        // room for the pieces of a window with few occurrences
    size_t pieceCount = 0;          // where its output is written as pieces of the input
};

// What the next window takes over from the one before.
struct Position {
    uint64_t offset = 0;                  // where it starts in the input
    uint64_t written = 0;                 // bytes of output before it
    const unsigned char* rest = nullptr;  // bytes the window before read for it
    size_t have = 0;                      // how many
    size_t carried = 0;                   // of them, those the window before held too
    size_t start = 0;                     // where its walk resumes
    int before = -1;                      // the byte (or unit) before that, for line ends; -1 at the start
};

// The strings of a run, and where the counting pass records occurrences.
struct Strings {
    Substitution substitution;
    bool lineEnds;             // a conversion of line ends rather than the walk
    LineEnds conversion;
    bool units;                // of the units of UTF-16 text, rather than of bytes
    ByteOrder order;
    size_t length;
    size_t replacementLength;
    uint64_t boundedOutput;    // the largest bound of a window's output that is scanned once
    OccurrenceRecord* record;  // none for want of memory
};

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
    uint64_t heldBytes = 0;   // their output buffers' bytes, until they are written
    uint64_t budget = 0;      // what those may hold while one more is built
    size_t keptOutput = 0;    // a larger output buffer is freed once written
    bool failed = false;      // a write failed: nothing more is reported or written
    bool stopping = false;    // nothing more will be handed over
};

bool ReportAndWrite(Writer* writer, const Window& window) {
    PrintReport(writer->report, window.count, window.length, window.outLength);
    if (window.pieceCount != 0) return WriteAllPieces(writer->output, window.pieces, window.pieceCount);
    return WriteAll(writer->output, window.bytes, static_cast<size_t>(window.outLength));
}

// A written window's output buffer stays for a later window in its
// place, unless it is large: then it would hold memory that the windows
// in flight may need.
void ReleaseLargeOutput(const Writer& writer, Window* window) {
    if (window->outputCapacity > writer.keptOutput) Release(&window->output, &window->outputCapacity);
}

void WriteHandedOver(void* argument) {
    Writer* writer = static_cast<Writer*>(argument);
    std::unique_lock<std::mutex> hold(writer->lock);
    for (;;) {
        writer->changed.wait(hold, [writer] {
            return writer->done < writer->handedOver || writer->stopping;
        });
        if (writer->done == writer->handedOver) return;
        Window* window = &writer->windows[(writer->done + 1) % kWindowsInFlight];
        hold.unlock();
        const bool written = ReportAndWrite(writer, *window);
        ReleaseLargeOutput(*writer, window);
        hold.lock();
        writer->heldBytes -= window->held;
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

// Waits until `ready` holds of the writer's counts, or a write has
// failed; false when one has. Without a thread nothing is in flight.
template <typename Ready>
bool WaitFor(Writer* writer, Ready ready) {
    if (!writer->threaded) return !writer->failed;
    std::unique_lock<std::mutex> hold(writer->lock);
    writer->changed.wait(hold, [writer, &ready] { return writer->failed || ready(); });
    return !writer->failed;
}

// Waits until window `count` may take its buffers, that is until the
// window that had them before is written.
bool WaitForBuffers(Writer* writer, uint64_t count) {
    return WaitFor(writer, [writer, count] { return writer->done + kWindowsInFlight >= count; });
}

// Waits until an output buffer of `size` bytes may be built beside those
// the writer holds: while they and it fit the budget, or while the writer
// holds one window at most, so that large outputs are never more than two
// at once.
bool WaitForRoom(Writer* writer, uint64_t size) {
    return WaitFor(writer, [writer, size] {
        return writer->handedOver - writer->done <= 1 || writer->heldBytes + size <= writer->budget;
    });
}

// Waits until the writer has written every window it was handed, so that
// it holds no buffer.
bool WaitUntilWritten(Writer* writer) {
    return WaitFor(writer, [writer] { return writer->done == writer->handedOver; });
}

// False when a write has failed.
bool HandOver(Writer* writer, uint64_t count) {
    Window* window = &writer->windows[count % kWindowsInFlight];
    if (!writer->threaded) {
        writer->failed = !ReportAndWrite(writer, *window);
        ReleaseLargeOutput(*writer, window);
        return !writer->failed;
    }
    const std::lock_guard<std::mutex> hold(writer->lock);
    writer->handedOver = count;
    writer->heldBytes += window->held;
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

// The output buffers of the windows that the writer holds, with the one
// being built, may take this many windows' worth of bytes: enough for
// every window in flight where the output is at most about twice the
// input, as it is for line ends and most replacements. Larger outputs
// are built while at most one other is being written.
const uint64_t kOutputBudget = 8;

// A window whose output's bound is at most twice its length (with its
// overlap) is scanned once, into a buffer of the bound: that is every
// replacement no more than twice as long as the search string, line ends
// among them, and a few MiB at most. A larger bound is counted first and
// sized exactly, so that its buffer takes no more than the output needs.
uint64_t BoundedOutput(size_t windowSize, size_t length) {
    return 2 * (static_cast<uint64_t>(windowSize) + length);
}

// Room to record the occurrences the counting pass finds in a window, so
// that building the output copies between them instead of searching
// again: one in every 8 bytes of a full window (512 KiB). A window with
// more is searched again.
const size_t kRecordedOccurrences = kWindowSize / 8;

// A window whose occurrences are at least this many bytes apart on
// average is not copied into an output buffer: its output is written as
// pieces, the runs of the input window between the occurrences and the
// replacements. The kernel copies a write a page at a time, and a piece
// per page costs it little more than one write of the same bytes; runs of
// a few hundred bytes cost it more than copying them here does.
const size_t kScatteredRun = 4096;

// How many occurrences a window of n bytes may hold to be written as
// pieces: at least one, so that short windows take that path too.
size_t FewOccurrences(size_t n) { return std::max<size_t>(1, n / kScatteredRun); }

// The pieces of a window's output, from its record: each run of bytes
// that passes unchanged and each replacement, empty ones left out.
size_t PiecesOf(const unsigned char* walk, const OccurrenceRecord& record, const Substitution& strings,
                Piece* pieces) {
    size_t count = 0, run = 0;  // run: start of the bytes that pass unchanged
    for (size_t k = 0; k < record.count; ++k) {
        const size_t at = record.offsets[k];
        if (at > run) pieces[count++] = {walk + run, at - run};
        if (strings.replacementLength != 0) pieces[count++] = {strings.replacement, strings.replacementLength};
        run = at + strings.searchLength;
    }
    if (record.end > run) pieces[count++] = {walk + run, record.end - run};
    return count;
}

// Frees the buffers that no window needs: every window's but those of
// `current`, and the input of `carrying` (the bytes the current window
// takes over from it may still lie there). Only while the writer holds
// none of them.
void FreeIdleBuffers(Window windows[], const Window* current, const Window* carrying) {
    for (size_t i = 0; i < kWindowsInFlight; ++i) {
        Window* window = &windows[i];
        if (window == current) continue;
        Release(&window->output, &window->outputCapacity);
        if (window != carrying) Release(&window->input, &window->inputCapacity);
    }
}

// Has `*block` hold `size` bytes for the window `current`. Where they
// cannot be had, waits until the writer is done with what it holds, frees
// what no window needs and tries once more, so that a run has as much
// room for a window as a run of that window alone. False when there is no
// room even then, or when a write failed.
bool Acquire(Writer* writer, const Window* current, const Window* carrying, unsigned char** block,
             size_t* capacity, uint64_t size) {
    if (Reserve(block, capacity, size)) return true;
    if (!WaitUntilWritten(writer)) return false;
    FreeIdleBuffers(writer->windows, current, carrying);
    return Reserve(block, capacity, size);
}

// Reads the next window into the buffers of `window`: the bytes the one
// before read for it (in `carrying`), then new bytes up to a full window
// and one byte more, which tells whether the input goes on. A window holds
// windowSize bytes when at least that many new bytes remain (then another
// window follows, but where nothing at all is left after it); otherwise
// all the rest. Its bytes lie at their file offset's alignment.
WindowResult FillWindow(FileHandle input, size_t windowSize, size_t length, const Position& at,
                        Writer* writer, const Window* carrying, Window* window) {
    if (!Acquire(writer, window, carrying, &window->input, &window->inputCapacity,
                 std::max<uint64_t>(windowSize + length + 1, kMarkLength)))
        return kNoMemory;
    unsigned char* const data = Aligned(window->input) + at.offset % kAlign;
    size_t have = at.have;
    if (have > 0) std::memcpy(data, at.rest, have);
    if (!Fill(input, data, at.carried + windowSize + 1, &have)) return kReadFailed;
    const size_t fresh = have - at.carried;
    window->data = data;
    window->filled = have;
    window->last = fresh < windowSize || (at.carried == 0 && fresh == windowSize);
    window->length = fresh < windowSize ? have : windowSize;
    return kWindowsDone;
}

// The conversion of line ends, of bytes or of units.
uint64_t Convert(const Strings& strings, size_t n, const unsigned char* walk, unsigned char* out, size_t room,
                 int before, size_t* stop, bool* unchanged) {
    return strings.units ? ConvertUnitLineEnds(strings.conversion, strings.order, n, walk, out, room, before, stop, unchanged)
                         : ConvertLineEnds(strings.conversion, n, walk, out, room, before, stop, unchanged);
}

// Scans the window from where its walk resumes; a window that another
// follows stops where the next resumes. Where the output's bound is small
// the walk runs once, into a buffer of the bound; otherwise, or when that
// buffer cannot be had, the counting pass sizes the buffer exactly first.
// With no occurrence, the window's bytes go out as they are (a count of
// another length than the window's tells that too). False when the
// output's buffer cannot be had, or a write failed while it waited for
// room.
bool ScanWindow(const Strings& strings, const Position& at, Writer* writer, Window* window) {
    size_t* const stopAt = window->last ? nullptr : &window->stop;
    const size_t n = window->length - at.start;
    const unsigned char* const walk = window->data + at.start;
    window->bytes = walk;
    window->held = 0;
    window->changes = false;
    window->pieceCount = 0;
    // Few occurrences: the output is the input window's runs between them.
    if (!strings.lineEnds && window->pieces != nullptr && strings.record != nullptr) {
        OccurrenceRecord few = {strings.record->offsets, std::min(FewOccurrences(n), strings.record->capacity), 0,
                                false, 0};
        if (RecordFewOccurrences(n, walk, strings.substitution, stopAt, &few)) {
            window->outLength = few.end - few.count * strings.length + few.count * strings.replacementLength;
            window->changes = few.count != 0;
            if (window->changes) window->pieceCount = PiecesOf(walk, few, strings.substitution, window->pieces);
            return true;
        }
    }
    // The conversions run in the windows of their strings, whose bound is
    // theirs too: twice the window for LF to CR LF, the window for CR LF to LF.
    const uint64_t bound = OutputBound(n, strings.length, strings.replacementLength);
    if (bound <= strings.boundedOutput) {
        if (!WaitForRoom(writer, bound)) return false;
        if (Reserve(&window->output, &window->outputCapacity, bound)) {
            unsigned char* const out = Aligned(window->output) + at.written % kAlign;
            bool unchanged = false;
            window->outLength =
                strings.lineEnds ? Convert(strings, n, walk, out, static_cast<size_t>(bound), at.before, stopAt, &unchanged)
                                 : ReplaceWithinBound(n, walk, out, strings.substitution, stopAt, &unchanged);
            if (!unchanged) {
                window->bytes = out;
                window->held = window->outputCapacity;
                window->changes = true;
            }
            return true;
        }
    }
    const uint64_t outLength =
        !strings.lineEnds ? CountResultLength(n, walk, strings.substitution, stopAt, strings.record)
        : strings.units   ? CountUnitLineEnds(strings.conversion, strings.order, n, walk, at.before, stopAt)
                          : CountLineEnds(strings.conversion, n, walk, at.before, stopAt);
    const size_t consumed = window->last ? n : window->stop;
    window->outLength = outLength;
    if (outLength == consumed && strings.replacementLength != strings.length) return true;
    if (!WaitForRoom(writer, outLength) ||
        !Acquire(writer, window, nullptr, &window->output, &window->outputCapacity, outLength))
        return false;
    unsigned char* const out = Aligned(window->output) + at.written % kAlign;
    bool unchanged = false;
    if (strings.lineEnds)
        Convert(strings, n, walk, out, static_cast<size_t>(outLength), at.before, stopAt, &unchanged);
    else
        ReplaceOccurrences(n, walk, out, strings.substitution, stopAt, strings.record);
    window->bytes = out;
    window->held = window->outputCapacity;
    window->changes = true;
    return true;
}

// The next window starts `overlap` bytes before this one ends, so that an
// occurrence across the boundary lies whole in it; the bytes read ahead
// follow them, and the walk resumes where this one stopped.
void CarryOverlap(const Window& window, const Strings& strings, size_t overlap, Position* at) {
    const size_t next = window.length - overlap;
    at->start = at->start + window.stop - next;
    // The byte, or the unit, that ends where the walk resumes; a walk that
    // took no unit resumes after the same one.
    const size_t resume = next + at->start;
    if (!strings.units)
        at->before = window.data[resume - 1];
    else if (window.stop > 0)
        at->before = UnitAt(strings.order, window.data + resume - 2);
    at->have = window.filled - next;
    at->written += window.outLength;
    at->offset += next;
    at->rest = window.data + next;
    at->carried = overlap;
}

// The buffers of a window of `windowSize` bytes, with its overlap and the
// byte read ahead, as Reserve takes them; false when that size does not fit.
bool WindowFits(size_t windowSize, size_t length) {
    return windowSize <= SIZE_MAX / 2 - length - 1;
}

}  // namespace

WindowResult ProcessWindows(FileHandle input, FileHandle output,
                            const char* oldString, const char* newString,
                            FILE* report, size_t windowSize) {
    Conversion conversion;
    conversion.strings = SubstitutionOf(oldString, newString);
    return ProcessWindows(input, output, conversion, report, windowSize);
}

WindowResult ProcessWindows(FileHandle input, FileHandle output, const Conversion& conversion,
                            FILE* report, size_t windowSize, bool* changed) {
    // A conversion of line ends looks at the input's first bytes for the
    // mark of UTF-16 (or UTF-32, refused), then takes them as the first of
    // its window.
    Position at;
    unsigned char head[kMarkLength];
    ByteOrder order = kLittleEndian;
    bool units = false;
    if (conversion.lineEnds) {
        if (!Fill(input, head, sizeof head, &at.have)) return kReadFailed;
        if (IsUtf32Mark(head, at.have, &order)) return kUtf32Text;
        at.rest = head;
        units = IsUtf16Mark(head, at.have, &order);
    }
    const Substitution substitution =
        !conversion.lineEnds ? conversion.strings
        : units              ? UnitLineEndStrings(conversion.lineEndConversion, order)
        : conversion.lineEndConversion == kLfToCrLf ? kLfToCrLfStrings
                                                    : kCrLfToLfStrings;
    const size_t length = substitution.searchLength;
    if (windowSize < length) windowSize = length;  // the contract: a window holds one occurrence
    if (!WindowFits(windowSize, length)) return kNoMemory;
    const size_t overlap = length - 1;

    OccurrenceRecord record = {nullptr, kRecordedOccurrences, 0, false, 0};
    record.offsets = static_cast<uint32_t*>(std::malloc(kRecordedOccurrences * sizeof(uint32_t)));
    const Strings strings = {substitution,
                             conversion.lineEnds,
                             conversion.lineEndConversion,
                             units,
                             order,
                             length,
                             substitution.replacementLength,
                             BoundedOutput(windowSize, length),
                             record.offsets != nullptr ? &record : nullptr};

    Window windows[kWindowsInFlight];
    // Room for the pieces of as many occurrences as a window written as
    // pieces holds, each with the run before it, and the run after the
    // last; without it every window is copied.
    const size_t pieceRoom = 2 * FewOccurrences(windowSize + length) + 1;
    for (Window& window : windows) window.pieces = static_cast<Piece*>(std::malloc(pieceRoom * sizeof(Piece)));
    Writer writer;
    writer.output = output;
    writer.report = report;
    writer.windows = windows;
    writer.budget = windowSize <= UINT64_MAX / kOutputBudget ? kOutputBudget * windowSize : UINT64_MAX;
    writer.keptOutput = static_cast<size_t>(std::min<uint64_t>(writer.budget / kWindowsInFlight, SIZE_MAX));

    WindowResult result = kWindowsDone;
    bool differs = false;
    for (uint64_t count = 1;; ++count) {
        if (!WaitForBuffers(&writer, count)) break;
        Window* window = &windows[count % kWindowsInFlight];
        const Window* carrying = count > 1 ? &windows[(count - 1) % kWindowsInFlight] : nullptr;
        result = FillWindow(input, windowSize, length, at, &writer, carrying, window);
        if (result != kWindowsDone) break;
        if (conversion.stopAtNul && !units && std::memchr(window->data, 0, window->length) != nullptr) {
            result = kBinaryInput;
            break;
        }
        if (!ScanWindow(strings, at, &writer, window)) {
            result = kNoMemory;
            break;
        }
        window->count = count;
        differs = differs || window->changes;
        if (count == 1 && !window->last) StartWriter(&writer);
        if (!HandOver(&writer, count)) break;
        if (window->last) break;
        CarryOverlap(*window, strings, overlap, &at);
    }
    if (changed != nullptr) *changed = differs;
    // A failed write comes first: a single pass would have stopped there,
    // before it read or allocated for the windows after it.
    if (!StopWriter(&writer)) result = kWriteFailed;
    for (Window& window : windows) {
        Release(&window.output, &window.outputCapacity);
        Release(&window.input, &window.inputCapacity);
        std::free(window.pieces);
    }
    std::free(record.offsets);
    return result;
}

WindowResult CountLineEndsOfInput(FileHandle input, LineEndCounts* counts, InputText* text, bool* nul) {
    unsigned char* const buffer = static_cast<unsigned char*>(AllocatePages(kWindowSize));
    if (buffer == nullptr) return kNoMemory;
    WindowResult result = kWindowsDone;
    bool pendingCr = false;
    *text = kByteText;
    *nul = false;
    ByteOrder order = kLittleEndian;
    // Every buffer but the last is whole, of an even size: whole units.
    for (bool first = true;; first = false) {
        size_t have = 0;
        if (!Fill(input, buffer, kWindowSize, &have)) {
            result = kReadFailed;
            break;
        }
        if (first && IsUtf16Mark(buffer, have, &order)) *text = order == kLittleEndian ? kUtf16LeText : kUtf16BeText;
        if (first && IsUtf32Mark(buffer, have, &order)) *text = order == kLittleEndian ? kUtf32LeText : kUtf32BeText;
        if (*text == kByteText) {
            CountLineEndKinds(have, buffer, &pendingCr, counts);
            *nul = *nul || std::memchr(buffer, 0, have) != nullptr;
        } else if (*text == kUtf16LeText || *text == kUtf16BeText) {
            CountUnitLineEndKinds(order, have, buffer, &pendingCr, counts);
        } else {
            CountUtf32LineEndKinds(order, have, buffer, &pendingCr, counts);
        }
        if (have < kWindowSize) break;
    }
    if (pendingCr) ++counts->cr;
    FreePages(buffer, kWindowSize);
    return result;
}
