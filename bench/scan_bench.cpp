// The two passes of the scan, and the single pass, over 1 MiB windows of
// each workload.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "scan.h"
#include "window_loop.h"
#include "support/walk_model.h"
#include "workloads.h"

namespace {

const size_t kWindow = kWindowSize;

struct Workload {
    std::string window;
    const char* oldString;
    const char* newString;
};

const unsigned char* Bytes(const Workload& w) {
    return reinterpret_cast<const unsigned char*>(w.window.data());
}

// What is timed must also be right: each workload's output is checked once
// against the tests' model of the walk.
void Check(const Workload& w) {
    std::vector<unsigned char> out(CountResultLength(w.window.size(), Bytes(w), w.oldString, w.newString));
    out.resize(ReplaceOccurrences(w.window.size(), Bytes(w), out.data(), w.oldString, w.newString));
    if (std::string(out.begin(), out.end()) != ModelWalk(w.window, w.oldString, w.newString).output) {
        std::fprintf(stderr, "wrong output for the search string '%s'\n", w.oldString);
        std::abort();
    }
}

const Workload& Get(int which) {
    static const Workload workloads[] = {
        {TextLines(kWindow), "\n", "\r\n"},
        {SparseTokens(kWindow), "$ref", "${ref}"},
        {Alternating(kWindow), "ab", "X"},
        {SameByte(kWindow), "ab", "X"},
    };
    static const bool checked = [] {
        for (const Workload& w : workloads) Check(w);
        return true;
    }();
    (void)checked;
    return workloads[which];
}

void Count(benchmark::State& state) {
    const Workload& w = Get(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(CountResultLength(w.window.size(), Bytes(w), w.oldString, w.newString));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * w.window.size()));
}

void Replace(benchmark::State& state) {
    const Workload& w = Get(static_cast<int>(state.range(0)));
    std::vector<unsigned char> out(CountResultLength(w.window.size(), Bytes(w), w.oldString, w.newString));
    for (auto _ : state) {
        benchmark::DoNotOptimize(ReplaceOccurrences(w.window.size(), Bytes(w), out.data(), w.oldString, w.newString));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * w.window.size()));
}

// Both passes, as the window loop runs them: the output built from the
// occurrences the count recorded (range 1), or searched again (range 0).
void BothPasses(benchmark::State& state) {
    const Workload& w = Get(static_cast<int>(state.range(0)));
    std::vector<unsigned char> out(2 * w.window.size());
    std::vector<uint32_t> offsets(state.range(1) != 0 ? kWindow / 8 : 0);
    OccurrenceRecord record = {offsets.data(), offsets.size(), 0, false, 0};
    OccurrenceRecord* recorded = state.range(1) != 0 ? &record : nullptr;
    for (auto _ : state) {
        const uint64_t length =
            CountResultLength(w.window.size(), Bytes(w), w.oldString, w.newString, nullptr, recorded);
        benchmark::DoNotOptimize(length);
        benchmark::DoNotOptimize(ReplaceOccurrences(w.window.size(), Bytes(w), out.data(), w.oldString,
                                                    w.newString, nullptr, recorded));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * w.window.size()));
}

// The walk once, into a buffer of the output's bound, as the window loop
// runs it where that bound is small.
void Once(benchmark::State& state) {
    const Workload& w = Get(static_cast<int>(state.range(0)));
    const size_t length = std::strlen(w.oldString), replacementLength = std::strlen(w.newString);
    std::vector<unsigned char> out(OutputBound(w.window.size(), length, replacementLength));
    for (auto _ : state) {
        bool unchanged = false;
        benchmark::DoNotOptimize(ReplaceWithinBound(w.window.size(), Bytes(w), out.data(), w.oldString,
                                                    w.newString, nullptr, &unchanged));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * w.window.size()));
}

// The conversions of line ends, as the window loop runs them: LF to CR LF
// over text with LF line ends (range 0), CR LF to LF over the same text
// with CR LF ones (range 1); each output checked once against the tests'
// model.
void ConvertedLineEnds(benchmark::State& state) {
    const bool toCrLf = state.range(0) == 0;
    static const std::string lf = TextLines(kWindow), crlf = CrLfLines(kWindow);
    const std::string& window = toCrLf ? lf : crlf;
    const unsigned char* const bytes = reinterpret_cast<const unsigned char*>(window.data());
    const LineEnds conversion = toCrLf ? kLfToCrLf : kCrLfToLf;
    std::vector<unsigned char> out(2 * window.size());
    bool unchanged = false;
    const uint64_t length =
        ConvertLineEnds(conversion, window.size(), bytes, out.data(), out.size(), -1, nullptr, &unchanged);
    if (std::string(out.begin(), out.begin() + static_cast<long>(length)) != ModelLineEnds(window, toCrLf).output) {
        std::fprintf(stderr, "wrong output converting line ends\n");
        std::abort();
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            ConvertLineEnds(conversion, window.size(), bytes, out.data(), out.size(), -1, nullptr, &unchanged));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * window.size()));
}

void Workloads(benchmark::internal::Benchmark* b) {
    b->ArgNames({"workload"});
    for (int i = 0; i < 4; ++i) b->Arg(i);
}

}  // namespace

// workload 0: LF to CR LF over text; 1: '$ref' to '${ref}' every ~200 bytes;
// 2: 'ab' over 'aXaX...'; 3: 'ab' over 'aaaa...'
BENCHMARK(Count)->Apply(Workloads);
BENCHMARK(Replace)->Apply(Workloads);
BENCHMARK(BothPasses)->ArgNames({"workload", "recorded"})->ArgsProduct({{0, 1, 2, 3}, {0, 1}});
BENCHMARK(Once)->Apply(Workloads);
BENCHMARK(ConvertedLineEnds)->ArgNames({"to_lf"})->Arg(0)->Arg(1);

BENCHMARK_MAIN();
