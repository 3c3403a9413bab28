// An independent model of the walk and the window sequence, written
// straight from the rules, byte by byte and with no shortcuts, for the tests
// to compare the real scan and window loop against.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// W, the window of the program: 1,048,576 bytes.
const uint64_t kW = 1048576;

struct ModelWindow {
    uint64_t offset;
    uint64_t length;
    uint64_t outputLength;  // what the window contributes to the output
};

struct ModelRun {
    std::string output;
    std::vector<ModelWindow> windows;
};

// The windows of an input of `size` bytes: the first holds min(size, W)
// bytes; while bytes remain, the next starts L - 1 bytes before the end of
// the previous one and holds W bytes if at least W remain, else the rest.
inline std::vector<ModelWindow> ModelWindows(uint64_t size, uint64_t w, uint64_t l) {
    std::vector<ModelWindow> windows;
    uint64_t first = size < w ? size : w;
    windows.push_back({0, first, 0});
    int64_t remaining = static_cast<int64_t>(size - first);
    uint64_t end = first;
    while (remaining > 0) {
        const uint64_t offset = end - (l - 1);
        uint64_t length;
        if (static_cast<uint64_t>(remaining) >= w) {
            length = w;
            remaining -= static_cast<int64_t>(w - (l - 1));
        } else {
            length = static_cast<uint64_t>(remaining) + l - 1;
            remaining = 0;
        }
        windows.push_back({offset, length, 0});
        end = offset + length;
    }
    return windows;
}

// One walk over the whole input. Each step of the walk (a byte passed near
// the end, a match, or a failed attempt) is credited to the first window
// in which it could be taken as an attempt, that is whose end lies at least
// L bytes past it; steps that no window but the last can take go to the last.
inline ModelRun ModelWalk(const std::string& input, const std::string& p,
                          const std::string& q, uint64_t w = kW) {
    ModelRun run;
    const size_t l = p.size();
    run.windows = ModelWindows(input.size(), w, l);
    size_t k = 0;
    size_t i = 0;
    while (i < input.size()) {
        while (k + 1 < run.windows.size() &&
               i + l > run.windows[k].offset + run.windows[k].length)
            ++k;
        const size_t before = run.output.size();
        if (input.size() - i < l) {
            run.output += input[i];
            i += 1;
        } else {
            size_t j = 0;
            while (j < l && input[i + j] == p[j]) ++j;
            if (j == l) {
                run.output += q;
                i += l;
            } else {
                run.output.append(input, i, j + 1);
                i += j + 1;
            }
        }
        run.windows[k].outputLength += run.output.size() - before;
    }
    return run;
}

// The conversions of line ends, in the windows of their strings (LF, with
// windows that do not overlap, and CR LF), each step credited as in
// ModelWalk: to CR LF, each LF that no CR comes before gets one; to LF,
// each CR LF is an LF.
inline ModelRun ModelLineEnds(const std::string& input, bool toCrLf, uint64_t w = kW) {
    ModelRun run;
    const size_t l = toCrLf ? 1 : 2;
    run.windows = ModelWindows(input.size(), w, l);
    size_t k = 0;
    for (size_t i = 0; i < input.size();) {
        while (k + 1 < run.windows.size() && i + l > run.windows[k].offset + run.windows[k].length) ++k;
        const size_t before = run.output.size();
        if (toCrLf) {
            if (input[i] == '\n' && (i == 0 || input[i - 1] != '\r')) run.output += '\r';
            run.output += input[i];
            i += 1;
        } else if (i + 1 < input.size() && input[i] == '\r' && input[i + 1] == '\n') {
            run.output += '\n';
            i += 2;
        } else {
            run.output += input[i];
            i += 1;
        }
        run.windows[k].outputLength += run.output.size() - before;
    }
    return run;
}

// The conversions of line ends over UTF-16 text (the input begins with its
// mark), unit by unit in the input's byte order, in the windows of the
// units' strings (LF: 2 bytes; CR LF: 4): to CR LF, each LF unit that no
// CR unit comes before gets one; to LF, each pair CR LF is an LF. A unit
// is credited to the first window that holds it whole, a CR unit to LF to
// the first that holds it and one more unit (its LF may follow), and an
// odd last byte, copied as it is, to the last window.
inline ModelRun ModelUnitLineEnds(const std::string& input, bool toCrLf, uint64_t w = kW) {
    ModelRun run;
    const bool little = static_cast<unsigned char>(input[0]) == 0xFF;
    const size_t l = toCrLf ? 2 : 4;
    run.windows = ModelWindows(input.size(), w < l ? l : w, l);
    auto unit = [&](size_t i) {
        const unsigned a = static_cast<unsigned char>(input[i]), b = static_cast<unsigned char>(input[i + 1]);
        return little ? a | b << 8 : a << 8 | b;
    };
    auto put = [&](unsigned u) {
        const char low = static_cast<char>(u & 0xFF), high = static_cast<char>(u >> 8);
        run.output += little ? std::string{low, high} : std::string{high, low};
    };
    size_t k = 0;
    for (size_t i = 0; i < input.size();) {
        const bool whole = i + 2 <= input.size();
        const size_t needs = !whole ? 1 : !toCrLf && unit(i) == 0x0D ? 4 : 2;
        while (k + 1 < run.windows.size() && i + needs > run.windows[k].offset + run.windows[k].length) ++k;
        const size_t before = run.output.size();
        if (!whole) {
            run.output += input[i];
            i += 1;
        } else if (toCrLf) {
            if (unit(i) == 0x0A && (i < 2 || unit(i - 2) != 0x0D)) put(0x0D);
            put(unit(i));
            i += 2;
        } else if (unit(i) == 0x0D && i + 4 <= input.size() && unit(i + 2) == 0x0A) {
            put(0x0A);
            i += 4;
        } else {
            put(unit(i));
            i += 2;
        }
        run.windows[k].outputLength += run.output.size() - before;
    }
    return run;
}

// The three report lines of each window, as the tool prints them.
inline std::string ModelReport(const std::vector<ModelWindow>& windows,
                               const std::string& eol = "\n") {
    std::string text;
    for (size_t k = 0; k < windows.size(); ++k) {
        text += "count = " + std::to_string(k + 1) + eol;
        text += "iStringLength = " + std::to_string(windows[k].length) + eol;
        text += "oStringLength = " + std::to_string(windows[k].outputLength) + eol;
    }
    return text;
}

// What one run gives when a read or a write fails. The run reads each
// window in full and one byte more, to tell whether the input goes on:
// window k reads up to W + 1 bytes past the end of window k - 1 (or to the
// end of the input), then prints its report, then writes its output.
enum ModelFailure { kModelDone, kModelReadFailed, kModelWriteFailed };

struct ModelOutcome {
    ModelFailure failure = kModelDone;
    size_t windowsReported = 0;
    uint64_t outputBytes = 0;  // what reached the output
};

// The read of input byte `readFailAt` fails, or the write of output byte
// `writeFailAt` (past the end: neither).
inline ModelOutcome ModelFaults(const ModelRun& run, uint64_t inputSize, uint64_t w,
                                uint64_t readFailAt, uint64_t writeFailAt) {
    ModelOutcome outcome;
    uint64_t previousEnd = 0;
    for (const ModelWindow& window : run.windows) {
        if (readFailAt < inputSize && readFailAt < previousEnd + w + 1) {
            outcome.failure = kModelReadFailed;
            return outcome;
        }
        ++outcome.windowsReported;
        if (writeFailAt < outcome.outputBytes + window.outputLength) {
            outcome.failure = kModelWriteFailed;
            outcome.outputBytes = writeFailAt;
            return outcome;
        }
        outcome.outputBytes += window.outputLength;
        previousEnd = window.offset + window.length;
    }
    return outcome;
}

// After a failed write, how far the input may have been read: up to the
// window that failed and the ones read and scanned while it was written,
// `inFlight` windows in all, each read with its one byte more. Otherwise
// all of it.
inline uint64_t ModelReadBound(const ModelRun& run, uint64_t inputSize, uint64_t w,
                               const ModelOutcome& outcome, size_t inFlight) {
    if (outcome.failure != kModelWriteFailed) return inputSize;
    size_t last = outcome.windowsReported + inFlight - 2;
    if (last >= run.windows.size()) last = run.windows.size() - 1;
    const uint64_t previousEnd = last == 0 ? 0 : run.windows[last - 1].offset + run.windows[last - 1].length;
    return previousEnd + w + 1 < inputSize ? previousEnd + w + 1 : inputSize;
}
