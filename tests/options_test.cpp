// The command line's options and the escapes of --escapes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "options.h"

namespace {

struct Read {
    int first;
    Options options;
    std::string conflict;
};

Read ReadOf(std::vector<std::string> words) {
    words.insert(words.begin(), "varnex");
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(&word[0]);
    argv.push_back(nullptr);
    Read read;
    const char* conflict = nullptr;
    read.first = ReadOptions(static_cast<int>(words.size()), argv.data(), &read.options, &conflict);
    read.conflict = conflict != nullptr ? conflict : "";
    return read;
}

// The words of the options that are on, in the order of the manual.
std::vector<std::string> On(const Options& options) {
    std::vector<std::string> on;
    if (options.toCrLf) on.push_back("--to-crlf");
    if (options.toLf) on.push_back("--to-lf");
    if (options.escapes) on.push_back("--escapes");
    if (options.info) on.push_back("--info");
    if (options.keepDate) on.push_back("--keep-date");
    return on;
}

// Only the option words before the file names are options; "--" ends
// them; every other word, and any word after the first file name, is a
// file name as it always was.
TEST(Options, WordsBeforeTheFileNames) {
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
    };
    for (const auto& c : cases) {
        const Read read = ReadOf(c.words);
        const std::string what = c.words.empty() ? "(none)" : c.words[0];
        EXPECT_EQ(read.first, c.first) << what;
        EXPECT_EQ(read.conflict, "") << what;
        EXPECT_EQ(On(read.options), c.on) << what;
    }
}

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
        {{"--to-lf", "--info", "a"}, "--info"},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadOf(c.words).conflict, c.conflict) << c.words[0] << " " << c.words[1];
}

TEST(Options, ArgumentsEachRunTakes) {
    Options plain, info, lineEnds, escapes;
    info.info = true;
    lineEnds.toLf = true;
    escapes.escapes = true;
    for (int count = 0; count <= 6; ++count) {
        EXPECT_EQ(TakesArguments(plain, count), count >= 2 && count <= 4) << count;
        EXPECT_EQ(TakesArguments(info, count), count == 1) << count;
        EXPECT_EQ(TakesArguments(lineEnds, count), count == 2) << count;
        EXPECT_EQ(TakesArguments(escapes, count), count == 3 || count == 4) << count;
    }
}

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
        unsigned char bytes[64];
        size_t length = 99;
        ASSERT_TRUE(DecodeEscapes(c.text, bytes, &length)) << c.text;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), length), c.bytes) << c.text;
    }
    for (const char* bad : {"\\", "a\\", "\\q", "\\x", "\\x4", "\\x4g", "\\xg4", "\\N", "\\0", "\\e"}) {
        unsigned char bytes[64];
        size_t length = 0;
        EXPECT_FALSE(DecodeEscapes(bad, bytes, &length)) << bad;
    }
}

}  // namespace
