#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

#include "file_io.h"
#include "support/temp_dir.h"
#include "support/walk_model.h"
#include "window_loop.h"

namespace {

const size_t W = kWindowSize;

struct LoopRun {
    WindowResult result;
    std::string report;
    std::string output;
};

LoopRun RunLoop(const std::string& input, const Conversion& conversion, size_t windowSize = W) {
    TempDir dir;
    WriteFile(dir / "in", input);
    FileHandle in, out;
    EXPECT_TRUE(OpenExclusiveInput((dir / "in").c_str(), &in));
    EXPECT_TRUE(OpenExclusiveOutput((dir / "out").c_str(), in, &out));
    FILE* report = std::fopen((dir / "report").c_str(), "w+b");
    LoopRun run;
    run.result = ProcessWindows(in, out, conversion, report, windowSize);
    std::fclose(report);
    CloseFile(in);
    CloseFile(out);
    run.report = ReadFile(dir / "report");
    run.output = ReadFile(dir / "out");
    return run;
}

LoopRun RunLoop(const std::string& input, const std::string& p, const std::string& q,
                size_t windowSize = W) {
    Conversion conversion;
    conversion.strings = {reinterpret_cast<const unsigned char*>(p.data()), p.size(),
                          reinterpret_cast<const unsigned char*>(q.data()), q.size()};
    return RunLoop(input, conversion, windowSize);
}

void ExpectLikeModel(const std::string& input, const std::string& p, const std::string& q,
                     size_t windowSize = W) {
    const LoopRun run = RunLoop(input, p, q, windowSize);
    const ModelRun model = ModelWalk(input, p, q, windowSize);
    ASSERT_EQ(run.result, kWindowsDone);
    EXPECT_EQ(run.report, ModelReport(model.windows)) << "input of " << input.size() << " bytes";
    EXPECT_TRUE(run.output == model.output) << "output differs, input of " << input.size()
                                            << " bytes, search string of " << p.size();
}

std::string Report(std::initializer_list<std::pair<uint64_t, uint64_t>> windows) {
    std::string text;
    uint64_t count = 0;
    for (const auto& w : windows)
        text += "count = " + std::to_string(++count) + "\niStringLength = " +
                std::to_string(w.first) + "\noStringLength = " + std::to_string(w.second) + "\n";
    return text;
}

TEST(WindowLoop, EmptyInputIsOneEmptyWindow) {
    const LoopRun run = RunLoop("", "\n", "\r\n");
    EXPECT_EQ(run.result, kWindowsDone);
    EXPECT_EQ(run.report, Report({{0, 0}}));
    EXPECT_EQ(run.output, "");
}

TEST(WindowLoop, EverythingDeleted) {
    const LoopRun run = RunLoop("abab", "ab", "");
    EXPECT_EQ(run.report, Report({{4, 0}}));
    EXPECT_EQ(run.output, "");
}

TEST(WindowLoop, InputShorterThanTheStringIsCopied) {
    const LoopRun run = RunLoop("ab", "abc", "X");
    EXPECT_EQ(run.report, Report({{2, 2}}));
    EXPECT_EQ(run.output, "ab");
}

// The window's size as the loop takes it: one shorter than the search
// string holds one occurrence all the same; one too large for a buffer is
// refused before anything is read, reported or written.
TEST(WindowLoop, WindowSizeContract) {
    const std::string input = "abcabcab";
    const ModelRun model = ModelWalk(input, "abc", "X", 3);
    for (const size_t w : {0, 1, 2}) {
        const LoopRun shorter = RunLoop(input, "abc", "X", w);
        EXPECT_EQ(shorter.report, ModelReport(model.windows)) << w;
        EXPECT_EQ(shorter.output, model.output) << w;
    }
    for (const size_t w : {SIZE_MAX, SIZE_MAX / 2, SIZE_MAX / 2 - 3}) {
        const LoopRun huge = RunLoop(input, "abc", "X", w);
        EXPECT_EQ(huge.result, kNoMemory) << w;
        EXPECT_EQ(huge.report, "") << w;
        EXPECT_EQ(huge.output, "") << w;
    }
}

// The window sequence at the sizes where it changes shape, with the report
// the rules give for each.
TEST(WindowLoop, WindowsAtTheBoundaries) {
    struct Case {
        size_t size;
        std::string p;
        std::string report;
    } cases[] = {
        {W, "\n", Report({{W, W}})},
        {W + 1, "\n", Report({{W, W}, {1, 1}})},
        {W - 1, "abc", Report({{W - 1, W - 1}})},
        {W, "abc", Report({{W, W}})},
        {W + 1, "abc", Report({{W, W - 2}, {3, 3}})},
        {2 * W + 100, "abc", Report({{W, W - 2}, {W, W - 2}, {104, 104}})},
        // W new bytes remaining still take a full window, so one more follows.
        {2 * W, "abc", Report({{W, W - 2}, {W, W - 2}, {4, 4}})},
        {2 * W - 2, "abc", Report({{W, W - 2}, {W, W}})},
        {2 * W - 3, "abc", Report({{W, W - 2}, {W - 1, W - 1}})},
    };
    for (const Case& c : cases) {
        const std::string input(c.size, '.');
        const LoopRun run = RunLoop(input, c.p, "#");
        EXPECT_EQ(run.report, c.report) << "size " << c.size << " string '" << c.p << "'";
        EXPECT_TRUE(run.output == input) << "size " << c.size;
    }
}

TEST(WindowLoop, OccurrenceAcrossABoundaryIsReplacedOnce) {
    std::string input(2 * W, '.');
    input.replace(W - 2, 4, "wxyz");
    std::string expected = input;
    expected.replace(W - 2, 4, "<-->");
    const LoopRun run = RunLoop(input, "wxyz", "<-->");
    EXPECT_EQ(run.report, Report({{W, W - 3}, {W, W - 3}, {6, 6}}));
    EXPECT_TRUE(run.output == expected);
}

// A failed attempt that runs past a window's last attempt position: the next
// window resumes after it, not at its start.
TEST(WindowLoop, ResumesAfterAFailedAttemptAcrossABoundary) {
    std::string input(W + 10, '.');
    input.replace(W - 3, 5, "aaaab");  // 'aaab' starts at W - 2 but the walk passes it
    ExpectLikeModel(input, "aaab", "X");
    ExpectLikeModel(input, "aab", "X");
}

// The loop against the model over real windows, for inputs of random bytes
// around one and two window lengths, with search strings of several lengths.
TEST(WindowLoop, AgreesWithTheModelAroundWindowBoundaries) {
    std::mt19937 random(42);
    const std::string alphabet = "ab";
    const std::string strings[] = {"a", "ab", "aab", "abab", "baaaaaa"};
    const size_t sizes[] = {W - 1, W + 1, W + 3, 2 * W - 7, 2 * W + 5};
    for (const std::string& p : strings) {
        for (size_t size : sizes) {
            std::string input(size, 'a');
            for (char& c : input) c = alphabet[random() % 2];
            ExpectLikeModel(input, p, "[]");
        }
    }
}

// A window with more occurrences than the counting pass records is
// searched again, and the next one, with few, is built from the record:
// the same bytes either way, across the boundary too.
TEST(WindowLoop, WindowWithMoreOccurrencesThanAreRecorded) {
    std::string input;
    while (input.size() < W - 1) input += "ab";  // half a million, across the first boundary
    input += std::string(W, '.');
    input.replace(input.size() - 1000, 2, "ab");
    ExpectLikeModel(input, "ab", "<X>");
    ExpectLikeModel(input, "ba", "");
}

// Windows whose occurrences are a page or more apart on average are
// written as pieces of the input window: occurrences at a window's first
// and last bytes, across a boundary, side by side and at the end of the
// input, a replacement that is empty, a one-byte search string; a window
// with as many occurrences as that allows, and one with one more, which is
// copied into an output buffer. Each against the model.
TEST(WindowLoop, FewOccurrencesWrittenAsPieces) {
    std::string sparse(2 * W + W / 2, '.');
    for (const size_t at : {size_t{0}, W / 2, W - 2, W + 1, 2 * W - 4, 2 * W + 10, sparse.size() - 4})
        sparse.replace(at, 4, "$ref");
    sparse.replace(W / 2 + 4, 4, "$ref");  // side by side with the one before
    for (const char* q : {"${ref}", "", "$r"}) ExpectLikeModel(sparse, "$ref", q);
    ExpectLikeModel(sparse, "$", "");
    std::string lines(2 * W + 7, 'x');
    for (size_t at = 4999; at < lines.size(); at += 5000) lines[at] = '\n';
    ExpectLikeModel(lines, "\n", "\r\n");
    for (const size_t count : {W / 4096, W / 4096 + 1}) {
        std::string input(W + 100, '.');
        for (size_t k = 0; k < count; ++k) input.replace(k * (W / count), 4, "$ref");
        ExpectLikeModel(input, "$ref", "${ref}");
    }
}

// Tiny windows put a boundary every few bytes, for every search length up
// to the window size.
TEST(WindowLoop, AgreesWithTheModelWithTinyWindows) {
    std::mt19937 random(7);
    for (int round = 0; round < 400; ++round) {
        const size_t windowSize = 1 + random() % 8;
        std::string input(random() % 60, 'a');
        for (char& c : input) c = "abc"[random() % 3];
        std::string p(1 + random() % windowSize, 'a');
        for (char& c : p) c = "ab"[random() % 2];
        ExpectLikeModel(input, p, "Q", windowSize);
    }
}

// The conversions of line ends over real windows and tiny ones: a CR at
// the end of one window and the LF at the start of the next make one CR
// LF, both ways, as the model has it over the whole input.
void ExpectLineEndsLikeModel(const std::string& input, bool toCrLf, size_t windowSize = W) {
    Conversion conversion;
    conversion.lineEnds = true;
    conversion.lineEndConversion = toCrLf ? kLfToCrLf : kCrLfToLf;
    const LoopRun run = RunLoop(input, conversion, windowSize);
    // A window holds at least one whole CR LF.
    const ModelRun model = ModelLineEnds(input, toCrLf, std::max<size_t>(windowSize, toCrLf ? 1 : 2));
    ASSERT_EQ(run.result, kWindowsDone);
    EXPECT_EQ(run.report, ModelReport(model.windows)) << input.size() << " bytes, windows of " << windowSize;
    EXPECT_TRUE(run.output == model.output) << input.size() << " bytes, windows of " << windowSize;
}

TEST(WindowLoop, LineEndsAcrossWindowBoundaries) {
    for (const bool toCrLf : {true, false}) {
        for (const size_t at : {W - 2, W - 1, W, W + 1}) {
            std::string input(2 * W + 10, 'x');
            input[at] = '\r';
            input[at + 1] = '\n';
            input[W + 5] = '\n';
            ExpectLineEndsLikeModel(input, toCrLf);
        }
    }
    // Converted twice, a file is what it was converted once.
    Conversion conversion;
    conversion.lineEnds = true;
    std::string input;
    while (input.size() < 2 * W) input += "line\n\r\n";
    const LoopRun once = RunLoop(input, conversion);
    const LoopRun twice = RunLoop(once.output, conversion);
    EXPECT_TRUE(twice.output == once.output);
}

TEST(WindowLoop, LineEndsAgreeWithTheModelWithTinyWindows) {
    std::mt19937 random(11);
    for (int round = 0; round < 600; ++round) {
        std::string input(random() % 60, 'a');
        for (char& c : input) c = "\r\n\r\na"[random() % 5];
        ExpectLineEndsLikeModel(input, round % 2 == 0, 1 + random() % 6);
    }
}

// UTF-16 text, both byte orders, is converted unit by unit in the windows
// of the units' strings: random units of CR, LF, a letter and units whose
// bytes hold those of CR or LF, an odd length at times, over tiny windows
// and over real ones with a CR unit and an LF unit at their boundaries.
void ExpectUnitLineEndsLikeModel(const std::string& input, bool toCrLf, size_t windowSize = W) {
    Conversion conversion;
    conversion.lineEnds = true;
    conversion.lineEndConversion = toCrLf ? kLfToCrLf : kCrLfToLf;
    const LoopRun run = RunLoop(input, conversion, windowSize);
    const ModelRun model = ModelUnitLineEnds(input, toCrLf, windowSize);
    ASSERT_EQ(run.result, kWindowsDone);
    EXPECT_EQ(run.report, ModelReport(model.windows)) << input.size() << " bytes, windows of " << windowSize;
    EXPECT_TRUE(run.output == model.output) << input.size() << " bytes, windows of " << windowSize;
}

std::string UnitsText(bool little, const std::vector<unsigned>& units, bool oddByte) {
    std::string text;
    for (const unsigned u : units) {
        const char low = static_cast<char>(u & 0xFF), high = static_cast<char>(u >> 8);
        text += little ? std::string{low, high} : std::string{high, low};
    }
    if (oddByte) text += 'z';
    return text;
}

TEST(WindowLoop, UnitLineEndsAgreeWithTheModel) {
    std::mt19937 random(13);
    const unsigned kinds[] = {0x0D, 0x0A, 0x61, 0x0D0A, 0x0A0D, 0x0D00, 0x0A00};
    for (int round = 0; round < 800; ++round) {
        const bool little = round % 2 == 0;
        std::vector<unsigned> units = {0xFEFF};
        for (size_t i = random() % 40; i > 0; --i) units.push_back(kinds[random() % 7]);
        ExpectUnitLineEndsLikeModel(UnitsText(little, units, random() % 4 == 0), round % 4 < 2, 1 + random() % 9);
    }
    for (const bool toCrLf : {true, false}) {
        for (const size_t at : {W - 4, W - 3, W - 2, W - 1, W}) {
            std::vector<unsigned> units(W, 0x61);
            units[0] = 0xFEFF;
            units[at / 2] = 0x0D;
            units[at / 2 + 1] = 0x0A;
            units[W / 2 + 7] = 0x0A;
            for (const bool little : {true, false})
                ExpectUnitLineEndsLikeModel(UnitsText(little, units, at % 2 == 1), toCrLf);
        }
    }
}

// Strings with escapes may hold NUL bytes.
TEST(WindowLoop, StringsOfAnyBytes) {
    Conversion conversion;
    conversion.strings = {reinterpret_cast<const unsigned char*>("\0\r"), 2,
                          reinterpret_cast<const unsigned char*>("[\0]"), 3};
    const LoopRun run = RunLoop(std::string("a\0\rb\0\0\r", 7), conversion, 4);
    EXPECT_EQ(run.result, kWindowsDone);
    EXPECT_EQ(run.output, std::string("a[\0]b\0\0\r", 8));  // the walk never backs up
}

}  // namespace
