// The window loop over a scripted file layer: reads and writes that fail,
// come short or are slow, at every point of the run. The write of one
// window overlaps the reading and scanning of the next ones, so these
// cases check that what a caller sees is still what one pass in order
// gives: each window's report only once the window before is written, and
// nothing reported or written after a failure.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "support/scripted_files.h"
#include "support/walk_model.h"
#include "window_loop.h"

namespace {

struct Faults {
    uint64_t readFailAt = UINT64_MAX;
    uint64_t writeFailAt = UINT64_MAX;
    size_t readChunk = SIZE_MAX;
    size_t writeChunk = SIZE_MAX;
    unsigned readDelay = 0;  // microseconds per call
    unsigned writeDelay = 0;
};

struct LoopRun {
    WindowResult result;
    std::string report;
    std::string output;
    size_t inputRead;  // how far the input was read
    size_t pieceWrites;  // writes given their bytes as pieces of the input
};

LoopRun RunScripted(const std::string& input, const std::string& p, const std::string& q,
                    size_t windowSize, const Faults& faults) {
    ScriptedFile in, out;
    in.bytes = input;
    in.failAt = faults.readFailAt;
    in.chunk = faults.readChunk;
    in.delayMicroseconds = faults.readDelay;
    out.failAt = faults.writeFailAt;
    out.chunk = faults.writeChunk;
    out.delayMicroseconds = faults.writeDelay;
    FILE* report = std::tmpfile();
    LoopRun run;
    run.result = ProcessWindows(Handle(&in), Handle(&out), p.c_str(), q.c_str(), report, windowSize);
    std::rewind(report);
    char chunk[4096];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, report)) > 0;) run.report.append(chunk, got);
    std::fclose(report);
    run.output = out.bytes;
    run.inputRead = in.position;
    run.pieceWrites = out.pieceWrites;
    return run;
}

WindowResult Expected(ModelFailure failure) {
    switch (failure) {
    case kModelReadFailed:
        return kReadFailed;
    case kModelWriteFailed:
        return kWriteFailed;
    case kModelDone:
        break;
    }
    return kWindowsDone;
}

// The run against the model: the same result, the reports of the windows
// that one pass in order reaches, and exactly the bytes it writes.
void ExpectLikeModel(const std::string& input, const std::string& p, const std::string& q,
                     size_t windowSize, const Faults& faults, const std::string& what) {
    const LoopRun run = RunScripted(input, p, q, windowSize, faults);
    const ModelRun model = ModelWalk(input, p, q, windowSize);
    const ModelOutcome outcome =
        ModelFaults(model, input.size(), windowSize, faults.readFailAt, faults.writeFailAt);
    const std::vector<ModelWindow> reported(model.windows.begin(),
                                            model.windows.begin() + static_cast<long>(outcome.windowsReported));
    EXPECT_EQ(run.result, Expected(outcome.failure)) << what;
    EXPECT_EQ(run.report, ModelReport(reported)) << what;
    EXPECT_TRUE(run.output == model.output.substr(0, outcome.outputBytes))
        << what << ": " << run.output.size() << " bytes written, " << outcome.outputBytes
        << " expected";
    EXPECT_LE(run.inputRead, ModelReadBound(model, input.size(), windowSize, outcome, kWindowsInFlight))
        << what << ": read on after a failed write";
}

// The same for windows written as pieces of the input: the run must have
// written some that way.
void ExpectPiecesLikeModel(const std::string& input, const std::string& p, const std::string& q,
                           size_t windowSize, const Faults& faults, const std::string& what) {
    ExpectLikeModel(input, p, q, windowSize, faults, what);
    EXPECT_GT(RunScripted(input, p, q, windowSize, faults).pieceWrites, 0u) << what;
}

std::string Text(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string text(size, ' ');
    for (char& c : text) c = "ab\n."[random() % 4];
    return text;
}

// The ways the two threads can meet: the writer behind the scan, the scan
// behind the writer, and both quick.
const struct Pace {
    const char* name;
    unsigned readDelay, writeDelay;
} kPaces[] = {{"slow writes", 0, 300}, {"slow reads", 300, 0}, {"quick", 0, 0}};

// A write that fails in the first, a middle or the last window, and at the
// first or last byte of a window's output.
TEST(WindowLoopFaults, FailedWriteStopsTheRunWhereOnePassWould) {
    const std::string input = Text(200, 1);
    const size_t w = 16;
    const ModelRun model = ModelWalk(input, "\n", "\r\n", w);
    ASSERT_EQ(model.windows.size(), 13u);
    uint64_t first = 0, middle = 0;
    for (size_t k = 0; k < 6; ++k) middle += model.windows[k].outputLength;
    const uint64_t total = model.output.size();
    for (const Pace& pace : kPaces) {
        for (const uint64_t at : {first, first + 5, middle, middle - 1, total - 1, total}) {
            Faults faults;
            faults.writeFailAt = at;
            faults.readDelay = pace.readDelay;
            faults.writeDelay = pace.writeDelay;
            ExpectLikeModel(input, "\n", "\r\n", w, faults,
                            std::string(pace.name) + ", write fails at byte " + std::to_string(at));
        }
    }
}

TEST(WindowLoopFaults, FailedReadStopsTheRunWhereOnePassWould) {
    const std::string input = Text(200, 2);
    for (const Pace& pace : kPaces) {
        for (const uint64_t at : {0, 1, 16, 17, 18, 100, 199}) {
            Faults faults;
            faults.readFailAt = at;
            faults.readDelay = pace.readDelay;
            faults.writeDelay = pace.writeDelay;
            ExpectLikeModel(input, "ab", "X", 16, faults,
                            std::string(pace.name) + ", read fails at byte " + std::to_string(at));
        }
    }
}

// A write failure comes before a read failure of a later window, whichever
// thread meets its failure first.
TEST(WindowLoopFaults, EarlierFailureWins) {
    const std::string input = Text(300, 3);
    for (const Pace& pace : kPaces) {
        Faults faults;
        faults.readDelay = pace.readDelay;
        faults.writeDelay = pace.writeDelay;
        faults.writeFailAt = 20;  // in the second window's output
        faults.readFailAt = 40;   // in the third window's bytes, which the scan reaches first
        ExpectLikeModel(input, "\n", "", 16, faults, std::string(pace.name) + ", write first");
        faults.writeFailAt = 150;
        faults.readFailAt = 40;
        ExpectLikeModel(input, "\n", "", 16, faults, std::string(pace.name) + ", read first");
    }
}

// Short reads and writes, as pipes give them, change nothing.
TEST(WindowLoopFaults, ShortReadsAndWrites) {
    const std::string input = Text(5000, 4);
    for (const size_t chunk : {1, 3, 16, 17, 1000}) {
        Faults faults;
        faults.readChunk = chunk;
        faults.writeChunk = chunk + 1;
        ExpectLikeModel(input, "a.", "<>", 64, faults, "chunks of " + std::to_string(chunk));
    }
}

// Windows of 1 MiB whose occurrences are far apart are written as pieces
// of the input: writes that come short anywhere in them, and a write that
// fails inside a replacement, inside a run between two, and at the first
// byte of a window's output.
TEST(WindowLoopFaults, WindowsWrittenAsPieces) {
    const size_t w = kWindowSize;
    std::string input(2 * w + 3000, '.');
    for (size_t at = 100; at + 4 <= input.size(); at += 9000) input.replace(at, 4, "$ref");
    const uint64_t firstWindowOutput = ModelWalk(input, "$ref", "${ref}", w).windows[0].outputLength;
    for (const size_t chunk : {size_t{1000}, size_t{4099}}) {
        Faults faults;
        faults.writeChunk = chunk;
        ExpectPiecesLikeModel(input, "$ref", "${ref}", w, faults, "writes of " + std::to_string(chunk));
    }
    for (const uint64_t at : {uint64_t{102}, uint64_t{5000}, firstWindowOutput, firstWindowOutput + 9003}) {
        for (const Pace& pace : kPaces) {
            Faults faults;
            faults.writeFailAt = at;
            faults.writeChunk = 4099;
            faults.writeDelay = pace.writeDelay;
            ExpectPiecesLikeModel(input, "$ref", "${ref}", w, faults,
                                  std::string(pace.name) + ", write fails at byte " + std::to_string(at));
        }
    }
}

// Thousands of windows of a few bytes, with every failure point of the
// output and of the input drawn at random.
TEST(WindowLoopFaults, ThousandsOfTinyWindows) {
    std::mt19937 random(11);
    const std::string input = Text(20000, 5);
    for (int round = 0; round < 60; ++round) {
        std::string p(1 + random() % 4, 'a');
        for (char& c : p) c = "ab\n"[random() % 3];
        const std::string q = std::string("xyz").substr(0, random() % 4);
        const size_t w = p.size() + random() % 6;
        Faults faults;
        if (round % 3 == 1) faults.writeFailAt = random() % input.size();
        if (round % 3 == 2) faults.readFailAt = random() % input.size();
        faults.readChunk = 1 + random() % 40;
        ExpectLikeModel(input, p, q, w, faults, "round " + std::to_string(round));
    }
}

}  // namespace
