// The command line's options and the escapes of --escapes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "options.h"

namespace {

// What one ReadOf run leaves behind. The texts are copies, so a test can still compare them after
// the argument words are gone.
struct Read {
    int first;
    Options options;
    OptionFault fault;
    std::string word;  // the option at fault
    // Empty, like the word, when there is no fault.
    std::string value;
    std::string needed;
    std::string conflict;  // the word, where it is a conflict
};

// A std::string must not be built from a null pointer, so null becomes the empty string.
std::string Text(const char* text) { return text != nullptr ? text : ""; }

// Takes its words by value because it puts a program name before them, as in a real argv. An index
// in the result therefore counts from that name: first is 1 when no option word was taken.
Read ReadOf(std::vector<std::string> words) {
    words.insert(words.begin(), "varnex");
    std::vector<char*> argv;
    // The pointers go into the strings of words, so they are taken only after the insert above,
    // which moves those strings. Nothing may be added to words from here on.
    for (std::string& word : words) argv.push_back(&word[0]);
    argv.push_back(nullptr);
    Read read;
    // The count includes the program name but not the null pointer that closes argv.
    const OptionsRead got = ReadOptions(static_cast<int>(words.size()), argv.data(), &read.options);
    read.first = got.first;
    read.fault = got.fault;
    read.word = got.fault != kNoFault ? Text(got.word) : "";
    read.value = got.fault != kNoFault ? Text(got.value) : "";
    read.needed = Text(got.needed);
    read.conflict = got.fault == kFaultConflict ? read.word : "";
    return read;
}

// The words of the options that are on, in the order of the manual.
std::vector<std::string> On(const Options& options) {
    // The order is fixed here, whatever order the words came in: "--keep-date --to-lf" gives
    // --to-lf, then --keep-date. An option given twice is listed once.
    std::vector<std::string> on;
    if (options.toCrLf) on.push_back("--to-crlf");
    if (options.toLf) on.push_back("--to-lf");
    if (options.escapes) on.push_back("--escapes");
    if (options.info) on.push_back("--info");
    if (options.keepDate) on.push_back("--keep-date");
    if (options.inPlace) on.push_back("--in-place");
    if (options.force) on.push_back("--force");
    if (options.quiet) on.push_back("--quiet");
    return on;
}

// Only the option words before the file names are options; "--" ends
// them; every other word, and any word after the first file name, is a
// file name as it always was.
TEST(Options, WordsBeforeTheFileNames) {
    // In "--to-lf -- --info out" the program name is 0, --to-lf 1 and "--" 2, so first is 3 and
    // --info is a file name. A word that is no option, such as --help or --to-CRLF, is no fault:
    // it ends the options and leaves first at its own index.
    struct {
        std::vector<std::string> words;
        int first;                    // the index of the first file name
        std::vector<std::string> on;  // the options that are on
    } cases[] = {
        {{"in", "out"}, 1, {}},
        {{"--to-crlf", "in", "out"}, 2, {"--to-crlf"}},
        {{"--keep-date", "--to-lf", "in", "out"}, 3, {"--to-lf", "--keep-date"}},
        {{"--escapes", "in", "out", "\\t"}, 2, {"--escapes"}},
        {{"--info", "in"}, 2, {"--info"}},
        {{"--to-lf", "--to-lf", "in", "out"}, 3, {"--to-lf"}},
        {{"--", "--to-lf", "out"}, 2, {}},
        {{"--to-lf", "--", "--info", "out"}, 3, {"--to-lf"}},
        {{"in", "--to-lf", "out"}, 1, {}},
        {{"--help", "out"}, 1, {}},
        {{"--to-CRLF", "in", "out"}, 1, {}},
        {{"-", "out"}, 1, {}},
        {{"./--info", "out"}, 1, {}},
        {{}, 1, {}},
        {{"--in-place", "--quiet", "f"}, 3, {"--in-place", "--quiet"}},
        {{"--quiet", "--info", "-"}, 3, {"--info", "--quiet"}},
        {{"--quiet", "--", "-", "out"}, 3, {"--quiet"}},
        {{"--info", "--to-crlf", "a", "b"}, 3, {"--to-crlf", "--info"}},
        {{"--force", "--to-lf", "--in-place", "a"}, 4, {"--to-lf", "--in-place", "--force"}},
    };
    for (const auto& c : cases) {
        const Read read = ReadOf(c.words);
        const std::string what = c.words.empty() ? "(none)" : c.words[0];
        EXPECT_EQ(read.first, c.first) << what;
        EXPECT_EQ(read.fault, kNoFault) << what;
        EXPECT_EQ(On(read.options), c.on) << what;
        // A lone "--" moves first to 2 but turns nothing on, so given stays false.
        EXPECT_EQ(read.options.given, !c.on.empty()) << what;
    }
}

// The word reported is the one that comes second, so swapping a pair swaps the answer. In the last
// row --info and --to-crlf go together, and it is --force that --info rules out, although the
// --to-crlf it needs is there.
TEST(Options, ThoseThatDoNotGoTogether) {
    struct {
        std::vector<std::string> words;
        std::string conflict;
    } cases[] = {
        {{"--to-crlf", "--to-lf", "a", "b"}, "--to-lf"},
        {{"--to-lf", "--to-crlf", "a", "b"}, "--to-crlf"},
        {{"--escapes", "--to-lf", "a", "b"}, "--to-lf"},
        {{"--to-crlf", "--escapes", "a", "b"}, "--escapes"},
        {{"--info", "--keep-date", "a"}, "--keep-date"},
        {{"--keep-date", "--info", "a"}, "--info"},
        {{"--in-place", "--info", "a"}, "--info"},
        {{"--info", "--in-place", "a"}, "--in-place"},
        {{"--info", "--to-crlf", "--force", "a"}, "--force"},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadOf(c.words).conflict, c.conflict) << c.words[0] << " " << c.words[1];
}

// An option that needs another is refused without it, once all options
// are read.
TEST(Options, TheOptionsTheyNeed) {
    // --in-place does not meet the need of --force. In the third row --force stands before the
    // --to-crlf it needs and still passes.
    struct {
        std::vector<std::string> words;
        OptionFault fault;
        std::string word, needed;
    } cases[] = {
        {{"--force", "--in-place", "f", "x", "y"}, kFaultNeedsAnother, "--force", "--to-crlf or --to-lf"},
        {{"--force", "a", "b"}, kFaultNeedsAnother, "--force", "--to-crlf or --to-lf"},
        {{"--force", "--to-crlf", "--in-place", "f"}, kNoFault, "", ""},
        {{"--to-lf", "--", "--force"}, kNoFault, "", ""},
    };
    for (const auto& c : cases) {
        const Read read = ReadOf(c.words);
        // Reads two words, so each row needs at least two.
        const std::string what = c.words[0] + " " + c.words[1];
        EXPECT_EQ(read.fault, c.fault) << what;
        EXPECT_EQ(read.word, c.word) << what;
        EXPECT_EQ(read.needed, c.needed) << what;
    }
}

TEST(Options, ArgumentsEachRunTakes) {
    // The options' words, and the counts of arguments that each run takes.
    const struct {
        std::vector<std::string> words;
        // Counts not listed must be refused. Six is only where the loop below stops, so a list up
        // to 6 shows no upper limit.
        std::vector<int> counts;
    } cases[] = {
        {{}, {2, 3, 4}},
        {{"--info"}, {1, 2, 3, 4, 5, 6}},
        {{"--info", "--quiet", "--to-lf"}, {1, 2, 3, 4, 5, 6}},
        {{"--to-lf"}, {2}},
        {{"--to-crlf", "--keep-date"}, {2}},
        {{"--escapes"}, {3, 4}},
        {{"--quiet"}, {2, 3, 4}},
        {{"--in-place"}, {1, 2, 3}},
        {{"--in-place", "--to-crlf"}, {1, 2, 3, 4, 5, 6}},
        {{"--escapes", "--in-place"}, {2, 3}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words = c.words;
        const Options options = ReadOf(words).options;
        for (int count = 0; count <= 6; ++count) {
            const bool takes = std::find(c.counts.begin(), c.counts.end(), count) != c.counts.end();
            EXPECT_EQ(TakesArguments(options, count), takes) << (c.words.empty() ? "(none)" : c.words[0]) << ", " << count;
        }
    }
}

// The bytes are compared with their length, so a zero byte counts: "\x00" must give one byte, not
// an empty text. An \x takes exactly two digits, so "\x41b" is A and then a plain b.
TEST(Options, Escapes) {
    struct {
        const char* text;
        std::string bytes;
    } good[] = {
        {"", ""},
        {"plain", "plain"},
        {"\\r\\n", "\r\n"},
        {"a\\tb", "a\tb"},
        {"\\\\", "\\"},
        {"\\\\n", "\\n"},
        {"\\x00", std::string(1, '\0')},
        {"\\xff\\xFF\\x7f", "\xFF\xFF\x7F"},
        {"\\x41b", "Ab"},
        {"$title", "$title"},
    };
    for (const auto& c : good) {
        // A new row must decode to at most 64 bytes.
        unsigned char bytes[64];
        // No row expects 99, so the empty text passes only if DecodeEscapes sets the length to 0.
        size_t length = 99;
        ASSERT_TRUE(DecodeEscapes(c.text, bytes, &length)) << c.text;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), length), c.bytes) << c.text;
    }
    // A backslash at the end, an \x without two hex digits after it, and letters that name no
    // escape. Case matters for the letter, so \N is refused, though hex digits may be of either
    // case.
    for (const char* bad : {"\\", "a\\", "\\q", "\\x", "\\x4", "\\x4g", "\\xg4", "\\N", "\\0", "\\e"}) {
        unsigned char bytes[64];
        size_t length = 0;
        EXPECT_FALSE(DecodeEscapes(bad, bytes, &length)) << bad;
    }
}

}  // namespace
