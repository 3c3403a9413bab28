#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "scan.h"
#include "support/walk_model.h"

namespace {

const unsigned char* Bytes(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// Runs both passes; checks that they agree and that the buffer of the
// counted size is written exactly, with guard bytes around it untouched.
std::string Scan(const std::string& window, const std::string& p, const std::string& q,
                 size_t* stop = nullptr) {
    size_t countStop = 0;
    const uint64_t counted = CountResultLength(window.size(), Bytes(window), p.c_str(), q.c_str(),
                                               stop != nullptr ? &countStop : nullptr);
    std::vector<unsigned char> out(counted + 16, 0xA5);
    const uint64_t written = ReplaceOccurrences(window.size(), Bytes(window), out.data() + 8,
                                                p.c_str(), q.c_str(), stop);
    EXPECT_EQ(counted, written);
    for (size_t g = 0; g < 8; ++g) {
        EXPECT_EQ(out[g], 0xA5) << "wrote before the buffer";
        EXPECT_EQ(out[out.size() - 1 - g], 0xA5) << "wrote past the counted size";
    }
    if (stop != nullptr) {
        EXPECT_EQ(countStop, *stop);
    }
    const std::string bytes(out.begin() + 8, out.begin() + 8 + static_cast<long>(written));

    // Once, into a buffer of the bound: the same bytes and the same stop,
    // nothing written past the bound, and nothing at all where the window
    // holds no occurrence (its first bytes are then the output).
    const uint64_t bound = OutputBound(window.size(), p.size(), q.size());
    EXPECT_GE(bound, counted);
    std::vector<unsigned char> bounded(bound + 16, 0xA5);
    size_t boundedStop = 0;
    bool unchanged = false;
    EXPECT_EQ(ReplaceWithinBound(window.size(), Bytes(window), bounded.data() + 8, p.c_str(), q.c_str(),
                                 stop != nullptr ? &boundedStop : nullptr, &unchanged),
              written);
    const size_t untouchedFrom = unchanged ? 0 : 8 + static_cast<size_t>(bound);
    EXPECT_TRUE(std::all_of(bounded.begin() + static_cast<long>(untouchedFrom), bounded.end(),
                            [](unsigned char b) { return b == 0xA5; }))
        << "wrote past the bound, or wrote for a window without occurrences";
    EXPECT_TRUE(std::all_of(bounded.begin(), bounded.begin() + 8, [](unsigned char b) { return b == 0xA5; }));
    EXPECT_EQ(unchanged ? window.substr(0, static_cast<size_t>(written))
                        : std::string(bounded.begin() + 8, bounded.begin() + 8 + static_cast<long>(written)),
              bytes)
        << (unchanged ? "unchanged" : "written once");
    if (stop != nullptr) {
        EXPECT_EQ(boundedStop, *stop);
    }

    // The same with the occurrences recorded by the counting pass, in
    // records with room for none, some or all of them: the same bytes and
    // the same stop, in a buffer of the same size.
    for (const size_t capacity : {0, 1, 3, 4096}) {
        std::vector<uint32_t> offsets(capacity);
        OccurrenceRecord record = {offsets.data(), capacity, 0, false, 0};
        size_t recordStop = 0, replaceStop = 0;
        EXPECT_EQ(CountResultLength(window.size(), Bytes(window), p.c_str(), q.c_str(),
                                    stop != nullptr ? &recordStop : nullptr, &record),
                  counted);
        // A string of two bytes or more is recorded whenever there is room
        // (a short window in 4096, or fewer than there is room for).
        if (p.size() > 1 && (capacity == 4096 || record.count < capacity)) {
            EXPECT_TRUE(record.complete) << "capacity " << capacity;
        }
        EXPECT_LE(record.count, capacity);
        std::vector<unsigned char> again(counted + 16, 0xA5);
        EXPECT_EQ(ReplaceOccurrences(window.size(), Bytes(window), again.data() + 8, p.c_str(), q.c_str(),
                                     stop != nullptr ? &replaceStop : nullptr, &record),
                  written);
        EXPECT_TRUE(std::equal(again.begin(), again.end(), std::vector<unsigned char>(out).begin()))
            << "capacity " << capacity << (record.complete ? ", complete record" : ", searched again");
        if (stop != nullptr) {
            EXPECT_EQ(recordStop, *stop);
            EXPECT_EQ(replaceStop, *stop);
        }
    }
    return bytes;
}

struct ScanCase {
    const char* name;
    std::string window, p, q, expected;
};

std::string AllByteValues() {
    std::string s;
    for (int round = 0; round < 2; ++round)
        for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
    return s;
}

class ScanTable : public testing::TestWithParam<ScanCase> {};

TEST_P(ScanTable, BothPassesGiveTheExpectedBytes) {
    const ScanCase& c = GetParam();
    EXPECT_EQ(Scan(c.window, c.p, c.q), c.expected);
    EXPECT_EQ(ModelWalk(c.window, c.p, c.q).output, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScanTable,
    testing::Values(
        ScanCase{"TwoOccurrences", "cabab", "ab", "X", "cXX"},
        ScanCase{"WalkNeverBacksUp", "aaab", "aab", "Z", "aaab"},
        ScanCase{"TailTooShortForAnAttempt", "aaa", "aa", "Q", "Qa"},
        ScanCase{"LfBecomesCrLfEvenAfterCr", "a\r\nb\n", "\n", "\r\n", "a\r\r\nb\r\n"},
        ScanCase{"EmptyReplacementDeletes", "abcab", "ab", "", "c"},
        ScanCase{"WindowShorterThanString", "xx", "abc", "Q", "xx"},
        ScanCase{"EmptyWindow", "", "ab", "Q", ""},
        ScanCase{"MismatchingByteIsNotRetried", "aab", "ab", "X", "aab"},
        ScanCase{"OccurrencesDoNotOverlap", "aaaa", "aa", "b", "bb"},
        ScanCase{"OccurrenceEndsTheWindow", "xyab", "ab", "Q", "xyQ"},
        ScanCase{"NulBytesAreData", std::string("a\0b\0\0b", 6), "b", "<>",
                 std::string("a\0<>\0\0<>", 8)},
        ScanCase{"NulBytesAroundAnOccurrence", std::string("\0ab\0", 4), "ab", "",
                 std::string("\0\0", 2)},
        ScanCase{"HighBytes", "\xff\xfe\xff\xfe\x80", "\xfe\xff", "\x01",
                 "\xff\x01\xfe\x80"},
        ScanCase{"EveryByteValueAsData", AllByteValues(), "\x7f\x80", "#",
                 [] {
                     std::string s = AllByteValues();
                     std::string out;
                     for (int round = 0; round < 2; ++round)
                         out += s.substr(0, 0x7f) + "#" + s.substr(0x81, 256 - 0x81);
                     return out;
                 }()},
        ScanCase{"LongerReplacementGrowsTheOutput", "a;b;c", ";", "\r\n", "a\r\nb\r\nc"}),
    [](const testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

TEST(Scan, EverySingleByteStringIsFoundAndReplaced) {
    const std::string all = AllByteValues();
    for (int b = 1; b < 256; ++b) {
        const std::string p(1, static_cast<char>(b));
        std::string expected;
        for (char c : all) expected += c == p[0] ? std::string("<>") : std::string(1, c);
        ASSERT_EQ(Scan(all, p, "<>"), expected) << "byte " << b;
    }
}

// Runs of the search byte long enough that counters kept per byte lane
// would wrap (255 blocks of 16 bytes and more), at two alignments, with
// replacements that make the count show in the output's length.
TEST(Scan, LongRunsOfTheSearchByte) {
    for (const size_t run : {255 * 16 - 1, 255 * 16, 255 * 16 + 1, 256 * 16, 2 * 255 * 16 + 7, 4096 * 16 + 3}) {
        for (const size_t lead : {0, 5}) {
            for (const char* byte : {"\n", "\xFF"}) {
                const std::string window = std::string(lead, 'a') + std::string(run, byte[0]) + "tail";
                for (const char* q : {"\r\n", "", "xyz"}) {
                    const std::string what = std::to_string(run) + " after " + std::to_string(lead) +
                                             ", replacement of " + std::to_string(std::string(q).size());
                    EXPECT_EQ(CountResultLength(window.size(), Bytes(window), byte, q),
                              lead + run * std::string(q).size() + 4) << what;
                    EXPECT_TRUE(Scan(window, byte, q) == ModelWalk(window, byte, q).output) << what;
                }
            }
        }
    }
}

// A one-byte string is recorded where its copies are far enough apart
// that copying between them is the faster way to build the output, as in
// text with lines of 20 to 120 bytes, and searched again where they are
// close together; replacements short and long, shorter and longer than
// the bytes copied at once.
TEST(Scan, OneByteStringsRecordedWhereTheyAreFarApart) {
    std::mt19937 random(7);
    std::string text;
    while (text.size() < 65536) text += std::string(20 + random() % 101, 'x') + "\n";
    std::string dense;
    while (dense.size() < 65536) dense += std::string(random() % 8, 'y') + "\n";
    for (const auto& [window, recorded] : {std::pair<const std::string&, bool>{text, true}, {dense, false}}) {
        for (const std::string& q : {std::string("\r\n"), std::string(), std::string("-"), std::string(40, 'r')}) {
            std::vector<uint32_t> offsets(65536);
            OccurrenceRecord record = {offsets.data(), offsets.size(), 0, false, 0};
            const uint64_t counted = CountResultLength(window.size(), Bytes(window), "\n", q.c_str(), nullptr, &record);
            EXPECT_EQ(record.complete, recorded) << q.size();
            std::vector<unsigned char> out(counted);
            EXPECT_EQ(ReplaceOccurrences(window.size(), Bytes(window), out.data(), "\n", q.c_str(), nullptr, &record),
                      counted);
            EXPECT_TRUE(std::string(out.begin(), out.end()) == ModelWalk(window, "\n", q).output) << q.size();
            EXPECT_TRUE(Scan(window, "\n", q) == ModelWalk(window, "\n", q).output) << q.size();
        }
    }
}

TEST(Scan, NothingIsTouchedForAnEmptyWindow) {
    EXPECT_EQ(CountResultLength(0, nullptr, "ab", "X"), 0u);
    EXPECT_EQ(ReplaceOccurrences(0, nullptr, nullptr, "ab", "X"), 0u);
    bool unchanged = false;
    EXPECT_EQ(ReplaceWithinBound(0, nullptr, nullptr, "ab", "X", nullptr, &unchanged), 0u);
    EXPECT_TRUE(unchanged);
}

// The bound is never below the output, and is reached where every
// possible occurrence is one.
TEST(Scan, OutputBound) {
    struct {
        size_t n, l, m;
        uint64_t bound;
    } cases[] = {
        {0, 1, 2, 0}, {10, 1, 2, 20}, {10, 4, 6, 14}, {11, 2, 0, 11}, {9, 3, 3, 9}, {2, 3, 9, 2},
        {1048576, 1, 255, 267386880},
    };
    for (const auto& c : cases) EXPECT_EQ(OutputBound(c.n, c.l, c.m), c.bound) << c.n << " " << c.l << " " << c.m;
    const std::string full(12, 'a');
    EXPECT_EQ(Scan(full, "aa", "xyz").size(), OutputBound(full.size(), 2, 3));
}

// A window that another follows: the walk stops where fewer than L bytes
// remain, without passing them on, and says where.
TEST(Scan, StopsBeforeTheTailWhenAnotherWindowFollows) {
    struct Case {
        std::string window, p, expected;
        size_t stop;
    } cases[] = {
        {"xxxxab", "ab", "xxxxQ", 6},   // an occurrence ends the window
        {"xxxxxa", "ab", "xxxxx", 5},   // 'a' could begin one in the next window
        {"xxxaba", "aba", "xxxQ", 6},
        {"xxxxab", "abc", "xxxx", 4},   // the last L - 1 bytes are left
        {"xxxabx", "abc", "xxxabx", 6}, // a failed attempt may run to the end
        {"xxxxxx", "x", "QQQQQQ", 6},
        {"xy", "xyz", "", 0},
    };
    for (const Case& c : cases) {
        size_t stop = 99;
        EXPECT_EQ(Scan(c.window, c.p, "Q", &stop), c.expected) << c.window << " / " << c.p;
        EXPECT_EQ(stop, c.stop) << c.window << " / " << c.p;
    }
}

// The scan against the model on random windows over a small alphabet, so
// that partial matches, overlaps and occurrences at the edges are common.
TEST(Scan, AgreesWithTheModelOnRandomWindows) {
    std::mt19937 random(20261231);
    const std::string alphabet = "ab\n\r";
    for (int round = 0; round < 20000; ++round) {
        auto text = [&](size_t max) {
            std::string s(random() % (max + 1), ' ');
            for (char& c : s) c = alphabet[random() % alphabet.size()];
            return s;
        };
        // Several 16-byte blocks and 64-byte chunks too.
        const std::string window = text(round % 4 == 0 ? 120 : round % 4 == 1 ? 700 : 40);
        std::string p = text(5);
        if (p.empty()) p = "a";
        const std::string q = text(4);
        ASSERT_EQ(Scan(window, p, q), ModelWalk(window, p, q).output)
            << "window '" << window << "' p '" << p << "' q '" << q << "'";
    }
}

// The passes write into buffers of exactly the size they need, nowhere
// past it: the counted size for the substitution pass (with the record of
// the counting pass or without), the bound for the single pass. Each
// buffer is a block of its own, so that AddressSanitizer sees a byte
// written past its end. The occurrences crowd the end of the window, where
// the output's room runs out before the input's.
TEST(Scan, OutputBufferOfExactlyTheCountedSize) {
    std::mt19937 random(31);
    for (int round = 0; round < 3000; ++round) {
        const size_t length = 2 + random() % 7;
        std::string p(length, 'a');
        for (char& c : p) c = "ab"[random() % 2];
        p[0] = 'a';
        const std::string q(random() % (length + 2), 'Q');
        std::string window(random() % 400, 'x');
        for (size_t k = random() % 80; k > 0; --k) window += random() % 4 == 0 ? "x" : p;
        const uint64_t counted = CountResultLength(window.size(), Bytes(window), p.c_str(), q.c_str());
        const std::string expected = ModelWalk(window, p, q).output;
        ASSERT_EQ(counted, expected.size());
        std::vector<uint32_t> offsets(4096);
        for (const bool recorded : {false, true}) {
            OccurrenceRecord record = {offsets.data(), offsets.size(), 0, false, 0};
            CountResultLength(window.size(), Bytes(window), p.c_str(), q.c_str(), nullptr, &record);
            std::unique_ptr<unsigned char[]> out(new unsigned char[counted + 1]);
            const uint64_t written = ReplaceOccurrences(window.size(), Bytes(window), out.get(), p.c_str(), q.c_str(),
                                                        nullptr, recorded ? &record : nullptr);
            ASSERT_EQ(std::string(reinterpret_cast<char*>(out.get()), written), expected) << recorded;
        }
        const uint64_t bound = OutputBound(window.size(), p.size(), q.size());
        std::unique_ptr<unsigned char[]> bounded(new unsigned char[bound + 1]);
        bool unchanged = false;
        const uint64_t once = ReplaceWithinBound(window.size(), Bytes(window), bounded.get(), p.c_str(), q.c_str(),
                                                 nullptr, &unchanged);
        ASSERT_EQ(unchanged ? window : std::string(reinterpret_cast<char*>(bounded.get()), once), expected);
    }
}

// The conversions of line ends, against the model: the count, the bytes
// in a buffer of exactly the count (guard bytes around it untouched) and
// in a buffer of the bound, nothing written where nothing converts, and
// the stop of a window that another follows.
std::string Convert(LineEnds conversion, const std::string& window, int before, size_t* stop = nullptr) {
    size_t countStop = 0;
    const uint64_t counted =
        CountLineEnds(conversion, window.size(), Bytes(window), before, stop != nullptr ? &countStop : nullptr);
    std::vector<unsigned char> out(counted + 16, 0xA5);
    bool unchanged = false;
    const uint64_t written =
        ConvertLineEnds(conversion, window.size(), Bytes(window), out.data() + 8, counted, before, stop, &unchanged);
    EXPECT_EQ(counted, written);
    if (stop != nullptr) {
        EXPECT_EQ(countStop, *stop);
    }
    const size_t consumed = stop != nullptr ? *stop : window.size();
    EXPECT_EQ(unchanged, written == consumed);
    for (size_t g = 0; g < out.size(); ++g) {
        if (g >= 8 && g < 8 + written && !unchanged) continue;
        EXPECT_EQ(out[g], 0xA5) << "wrote outside the output, or for a window with nothing to convert";
    }
    const uint64_t bound = conversion == kLfToCrLf ? 2 * window.size() : window.size();
    std::unique_ptr<unsigned char[]> bounded(new unsigned char[bound + 1]);
    bool boundedUnchanged = false;
    EXPECT_EQ(ConvertLineEnds(conversion, window.size(), Bytes(window), bounded.get(), bound, before, nullptr,
                              &boundedUnchanged) == written || stop != nullptr,
              true);
    if (unchanged) return window.substr(0, static_cast<size_t>(written));
    return std::string(out.begin() + 8, out.begin() + 8 + static_cast<long>(written));
}

TEST(Scan, LineEnds) {
    const int none = -1;
    struct Case {
        LineEnds conversion;
        std::string window;
        int before;
        std::string expected;
    } cases[] = {
        {kLfToCrLf, "a\nb\n", none, "a\r\nb\r\n"},
        {kLfToCrLf, "a\r\nb\n", none, "a\r\nb\r\n"},  // an existing CR LF stays
        {kLfToCrLf, "\r\r\n", none, "\r\r\n"},
        {kLfToCrLf, "\n\n", none, "\r\n\r\n"},
        {kLfToCrLf, "\n", '\r', "\n"},  // the CR ended the window before
        {kLfToCrLf, "\nx", 'x', "\r\nx"},
        {kLfToCrLf, "\r", none, "\r"},
        {kLfToCrLf, "", none, ""},
        {kCrLfToLf, "a\r\nb", none, "a\nb"},
        {kCrLfToLf, "\r\r\n", none, "\r\n"},  // a lone CR stays
        {kCrLfToLf, "\r\n\r\n", none, "\n\n"},
        {kCrLfToLf, "\n\r", none, "\n\r"},
        {kCrLfToLf, "a\rb\n", none, "a\rb\n"},
        {kCrLfToLf, "\r", none, "\r"},
        {kCrLfToLf, "", none, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Convert(c.conversion, c.window, c.before), c.expected)
            << (c.conversion == kLfToCrLf ? "to CR LF: " : "to LF: ") << c.window;
    }
    // A window that another follows: LF to CR LF takes it all; CR LF to LF
    // stops before its last byte, unless a pair ends there.
    struct Stop {
        LineEnds conversion;
        std::string window, expected;
        size_t stop;
    } stops[] = {
        {kLfToCrLf, "ab\r", "ab\r", 3}, {kLfToCrLf, "a\n", "a\r\n", 2}, {kCrLfToLf, "ab\r", "ab", 2},
        {kCrLfToLf, "a\r\n", "a\n", 3}, {kCrLfToLf, "a\n", "a", 1},     {kCrLfToLf, "x", "", 0},
        {kCrLfToLf, "", "", 0},
    };
    for (const Stop& c : stops) {
        size_t stop = 99;
        EXPECT_EQ(Convert(c.conversion, c.window, -1, &stop), c.expected) << c.window;
        EXPECT_EQ(stop, c.stop) << c.window;
    }
}

TEST(Scan, LineEndsAgreeWithTheModelOnRandomWindows) {
    std::mt19937 random(1231);
    for (int round = 0; round < 20000; ++round) {
        std::string window(random() % (round % 3 == 0 ? 300 : 40), ' ');
        for (char& c : window) c = "\r\n\r\nab"[random() % 6];
        const bool toCrLf = round % 2 == 0;
        // Only LF to CR LF looks at the byte before: CR LF to LF has the
        // windows overlap instead.
        const int before = !toCrLf ? -1 : random() % 3 == 0 ? '\r' : random() % 2 == 0 ? -1 : 'a';
        // The model's input: the byte before, then the window.
        const std::string withBefore = (before < 0 ? "" : std::string(1, static_cast<char>(before))) + window;
        std::string expected = ModelLineEnds(withBefore, toCrLf, withBefore.size() + 1).output;
        if (before >= 0) expected.erase(0, 1);  // a CR or an 'a' stays one byte
        ASSERT_EQ(Convert(toCrLf ? kLfToCrLf : kCrLfToLf, window, before), expected)
            << (toCrLf ? "to CR LF" : "to LF") << " before " << before << ": '" << window << "'";
    }
}

// The line ends of a file counted in pieces, a CR LF across two of them
// too, against a count of its own.
TEST(Scan, CountsOfLineEndKinds) {
    std::mt19937 random(5);
    for (int round = 0; round < 2000; ++round) {
        std::string file(random() % 200, ' ');
        for (char& c : file) c = "\r\n\r\nab"[random() % 6];
        LineEndCounts expected;
        for (size_t i = 0; i < file.size(); ++i) {
            if (file[i] == '\r' && i + 1 < file.size() && file[i + 1] == '\n') {
                ++expected.crlf;
                ++i;
            } else if (file[i] == '\r') {
                ++expected.cr;
            } else if (file[i] == '\n') {
                ++expected.lf;
            }
        }
        LineEndCounts counts;
        bool pendingCr = false;
        for (size_t at = 0; at < file.size();) {
            const size_t piece = std::min<size_t>(file.size() - at, random() % 40);
            CountLineEndKinds(piece, Bytes(file) + at, &pendingCr, &counts);
            at += piece;
        }
        if (pendingCr) ++counts.cr;
        ASSERT_EQ(counts.lf, expected.lf) << file;
        ASSERT_EQ(counts.crlf, expected.crlf) << file;
        ASSERT_EQ(counts.cr, expected.cr) << file;
    }
}

}  // namespace
