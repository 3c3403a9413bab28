// The window loop on arbitrary input cut into small windows, over a file
// layer that cuts reads and writes short and fails them where the fuzzer
// says: the report, the result and the bytes written are those of one
// pass in order over the whole input, as the model gives them, stopping
// at the first failure; after a failed write, no more of the input is read
// than the windows in flight take.
// The strings may hold any bytes, NUL too, as they do with --escapes; the
// conversions of line ends run too, of bytes and of the units of UTF-16
// text (an input that begins with its mark), and UTF-32 text refused.
// Input: the window size, the search string's length, the replacement's
// length and the mode (walk, LF to CR LF, CR LF to LF) in one byte, the
// input byte whose read fails and the output byte whose write fails (two
// bytes each, 0xFFFF for none), the most bytes a read or write moves (one
// byte), the two strings, then the input.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/scripted_files.h"
#include "support/walk_model.h"
#include "window_loop.h"

namespace {

const size_t kHeader = 8;

uint64_t Offset(const uint8_t* bytes) {
    const unsigned value = bytes[0] | bytes[1] << 8;
    return value == 0xFFFF ? UINT64_MAX : value;
}

WindowResult Expected(ModelFailure failure) {
    return failure == kModelReadFailed ? kReadFailed
           : failure == kModelWriteFailed ? kWriteFailed
                                          : kWindowsDone;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeader) return 0;
    const int mode = data[2] / 6 % 3;  // 0 the walk, 1 LF to CR LF, 2 CR LF to LF
    const size_t l = mode == 0 ? 1 + data[1] % 6 : mode, m = mode == 0 ? data[2] % 6 : 0;
    const size_t w = 1 + data[0] % 16;  // may be shorter than the search string
    if (size < kHeader + l + m) return 0;
    const std::string p(reinterpret_cast<const char*>(data + kHeader), mode == 0 ? l : 0);
    const std::string q(reinterpret_cast<const char*>(data + kHeader + l), m);
    const size_t skip = mode == 0 ? l + m : 0;
    const std::string input(reinterpret_cast<const char*>(data + kHeader + skip), size - kHeader - skip);

    ScriptedFile in, out;
    in.bytes = input;
    in.failAt = Offset(data + 3);
    out.failAt = Offset(data + 5);
    in.chunk = out.chunk = data[7] == 0 ? SIZE_MAX : data[7];
    char* report = nullptr;
    size_t reportSize = 0;
    FILE* reportFile = open_memstream(&report, &reportSize);
    Conversion conversion;
    conversion.strings = {reinterpret_cast<const unsigned char*>(p.data()), p.size(),
                          reinterpret_cast<const unsigned char*>(q.data()), q.size()};
    conversion.lineEnds = mode != 0;
    conversion.lineEndConversion = mode == 1 ? kLfToCrLf : kCrLfToLf;
    const WindowResult result = ProcessWindows(Handle(&in), Handle(&out), conversion, reportFile, w);
    std::fclose(reportFile);
    const std::string lines(report, reportSize);
    std::free(report);

    // A conversion reads the input's first four bytes before any window,
    // for a mark: a read that fails among them fails the run before any
    // window, and the mark of UTF-32 ends it with nothing reported or
    // written.
    const uint64_t head = mode == 0 ? 0 : std::min<uint64_t>(4, input.size());
    const bool headFails = in.failAt < head;
    const bool utf32 = mode != 0 && !headFails && input.size() >= 4 &&
                       (std::memcmp(input.data(), "\xFF\xFE\0\0", 4) == 0 ||
                        std::memcmp(input.data(), "\0\0\xFE\xFF", 4) == 0);
    if (headFails || utf32) {
        if (result != (headFails ? kReadFailed : kUtf32Text) || !lines.empty() || !out.bytes.empty() ||
            in.position > head)
            std::abort();
        return 0;
    }

    // An input that begins with the mark of UTF-16 is converted in units,
    // in the windows of their strings. A window holds at least one whole
    // occurrence.
    const bool units = mode != 0 && input.size() >= 2 &&
                       ((data[kHeader] == 0xFF && data[kHeader + 1] == 0xFE) ||
                        (data[kHeader] == 0xFE && data[kHeader + 1] == 0xFF));
    const size_t length = units ? (mode == 1 ? 2 : 4) : l;
    const size_t windowSize = w < length ? length : w;
    const ModelRun model = mode == 0 ? ModelWalk(input, p, q, windowSize)
                           : units   ? ModelUnitLineEnds(input, mode == 1, windowSize)
                                     : ModelLineEnds(input, mode == 1, windowSize);
    const ModelOutcome outcome = ModelFaults(model, input.size(), windowSize, in.failAt, out.failAt);
    const std::vector<ModelWindow> reported(model.windows.begin(),
                                            model.windows.begin() + static_cast<long>(outcome.windowsReported));
    if (result != Expected(outcome.failure) || lines != ModelReport(reported) ||
        out.bytes != model.output.substr(0, outcome.outputBytes) ||
        in.position > std::max(head, ModelReadBound(model, input.size(), windowSize, outcome, kWindowsInFlight)))
        std::abort();
    return 0;
}
