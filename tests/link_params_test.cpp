#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "params.h"

namespace {

struct Fields {
    std::string name, target, iconFile, workingFolder;
    bool operator==(const Fields& o) const {
        return name == o.name && target == o.target && iconFile == o.iconFile &&
               workingFolder == o.workingFolder;
    }
};

std::ostream& operator<<(std::ostream& os, const Fields& f) {
    return os << "{'" << f.name << "', '" << f.target << "', '" << f.iconFile << "', '"
              << f.workingFolder << "'}";
}

// Reads the fields as C strings, which is how they are used.
int Read(const std::string& file, Fields* fields) {
    ShortcutParams params;
    std::memset(&params, 'Z', sizeof params);
    const int bad = ReadShortcutParams(reinterpret_cast<const unsigned char*>(file.data()),
                                       file.size(), &params);
    *fields = {params.field[kName], params.field[kTarget], params.field[kIconFile], params.field[kWorkingFolder]};
    return bad;
}

std::string Repeat(char c, size_t n) { return std::string(n, c); }

struct ReadCase {
    const char* name;
    std::string file;
    Fields fields;
};

class ParamsTable : public testing::TestWithParam<ReadCase> {};

TEST_P(ParamsTable, ReadsTheFields) {
    Fields fields;
    EXPECT_EQ(Read(GetParam().file, &fields), 0);
    EXPECT_EQ(fields, GetParam().fields);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParamsTable,
    testing::Values(
        ReadCase{"FourLines", "App\nC:\\app.exe\nC:\\app.ico\nC:\\work\n",
                 {"App", "C:\\app.exe", "C:\\app.ico", "C:\\work"}},
        ReadCase{"CrLfReadsAsLf", "App\r\nC:\\app.exe\r\nC:\\app.ico\r\nC:\\work\r\n",
                 {"App", "C:\\app.exe", "C:\\app.ico", "C:\\work"}},
        ReadCase{"OneLineLeavesTheRestEmpty", "App", {"App", "", "", ""}},
        ReadCase{"EmptyFile", "", {"", "", "", ""}},
        ReadCase{"LastLineWithoutLf", "a\nb\nc\nd", {"a", "b", "c", "d"}},
        ReadCase{"FifthLineIsNotRead", "a\nb\nc\nd\ne\n", {"a", "b", "c", "d"}},
        ReadCase{"ByteOneAEndsTheFile", "App\nC:\\a\x1A" "pp.exe\nC:\\x.ico\n", {"App", "C:\\a", "", ""}},
        ReadCase{"LoneCrAndTabStay", "A\rB\n\tC:\\app.exe\n\r\r\nw\n",
                 {"A\rB", "\tC:\\app.exe", "\r", "w"}},
        ReadCase{"CrCrLfKeepsOneCr", "a\r\r\nb\n", {"a\r", "b", "", ""}},
        ReadCase{"NulEndsTheFieldsText", std::string("ab\0cd\nt\n", 8), {"ab", "t", "", ""}},
        ReadCase{"SpacesAreKept", "  App  \n   \n", {"  App  ", "   ", "", ""}},
        ReadCase{"LineOf259", Repeat('n', 259) + "\nt\n", {Repeat('n', 259), "t", "", ""}},
        ReadCase{"LineOf260ReadWholeWithItsLf", Repeat('n', 260) + "\nt\ni\nw\n",
                 {Repeat('n', 260), "t", "i", "w"}},
        ReadCase{"LineOf260WithCrLf", Repeat('n', 260) + "\r\nt\n", {Repeat('n', 260), "t", "", ""}},
        ReadCase{"LineOf260AtTheEnd", "a\nb\nc\n" + Repeat('w', 260), {"a", "b", "c", Repeat('w', 260)}},
        ReadCase{"LongFifthLineIsNotRead", "a\nb\nc\nd\n" + Repeat('e', 500), {"a", "b", "c", "d"}}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(Params, LineLongerThanAFieldIsRefused) {
    struct {
        std::string file;
        int line;
    } cases[] = {
        {Repeat('n', 261) + "\n", 1},
        {Repeat('n', 300) + "\nt\ni\nw\n", 1},
        {"a\n" + Repeat('t', 261), 2},
        {"a\nb\nc\n" + Repeat('w', 261) + "\n", 4},
        {Repeat('n', 260) + "\r" + "\n", 0},  // CR LF is the line's end
        {Repeat('n', 260) + "\rx\n", 1},      // a lone CR is a character
        {Repeat('n', 260) + "\x1A" + Repeat('x', 50), 0},
    };
    for (const auto& c : cases) {
        Fields fields;
        EXPECT_EQ(Read(c.file, &fields), c.line) << c.file.size() << " bytes";
    }
}

// Every field of the longest lines, CR LF ended, fits the bytes the
// program reads.
TEST(Params, LongestMeaningfulFileFitsTheBytesRead) {
    std::string file;
    for (size_t i = 0; i < kFieldCount; ++i) file += Repeat(static_cast<char>('a' + i), 260) + "\r\n";
    ASSERT_LE(file.size(), kParamsBytes);
    ShortcutParams params;
    EXPECT_EQ(ReadShortcutParams(reinterpret_cast<const unsigned char*>(file.data()), kParamsBytes, &params), 0);
    EXPECT_EQ(params.field[kFieldCount - 1], Repeat(static_cast<char>('a' + kFieldCount - 1), 260));
    const std::string longLast = file.substr(0, (kFieldCount - 1) * 262) + Repeat('w', 261);
    EXPECT_EQ(ReadShortcutParams(reinterpret_cast<const unsigned char*>(longLast.data()), longLast.size(), &params),
              static_cast<int>(kFieldCount));
}

TEST(Params, TrimSpacesTrimsOnlySpaces) {
    struct {
        std::string line, trimmed;
    } cases[] = {
        {"  Editor  ", "Editor"},
        {"Editor", "Editor"},
        {"   ", "   "},  // spaces only: unchanged
        {"", ""},
        {" a b ", "a b"},
        {"\tC:\\x ", "\tC:\\x"},
        {" \t ", "\t"},
        {"x\r ", "x\r"},
    };
    for (const auto& c : cases) {
        char line[kFieldLength + 1];
        std::strcpy(line, c.line.c_str());
        TrimSpaces(line);
        EXPECT_EQ(std::string(line), c.trimmed) << "'" << c.line << "'";
    }
}

// The superscript digits 1, 2 and 3 in the ANSI code page: code page
// 1252 on Windows (as under Wine), UTF-8 on POSIX.
#if defined(_WIN32)
#define SUP1 "\xB9"
#define SUP2 "\xB2"
#define SUP3 "\xB3"
#else
#define SUP1 "\xC2\xB9"
#define SUP2 "\xC2\xB2"
#define SUP3 "\xC2\xB3"
#endif

// Names that cannot name the link's file on Windows, whatever the platform.
TEST(Params, ShortcutNamesThatWindowsCannotHold) {
    for (const char* good : {"Editor", "", "   ", "my.app", "..", "NULL", "CONSOLE", "COM0", "COM10",
                             "LPT", "AUXILIARY", "xNUL", "NUL-x", "Com", "CONIN", "my nul", "é€",
                             "a$b", "[a]{b}", "a;b,c=d+e'f", "LPT0", "COM0.txt", "COM" SUP1 SUP2,
                             SUP1, "CO" SUP1, "x" "COM" SUP1})
        EXPECT_TRUE(IsShortcutName(good)) << good;
    for (const char* bad : {"a\\b", "../x", "/abs", "x\\",                        // separators
                            "a:b", "C:", "a<b", "a>b", "a\"b", "a|b", "a?", "*",    // not in file names
                            "tab\there", "\x01", "line\x1F", "cr\r",
                            "CON", "PRN", "AUX", "NUL", "COM1", "COM9", "LPT1", "LPT9",  // devices
                            "CONIN$", "CONOUT$", "nul", "Nul", "cOm5", "conout$",
                            "NUL.txt", "nul.tar.gz", "AUX.", "NUL .txt", "CON  .x",
                            "COM" SUP1, "COM" SUP2, "COM" SUP3, "LPT" SUP1, "LPT" SUP2, "LPT" SUP3,
                            "com" SUP1, "Lpt" SUP3 ".txt", "COM" SUP2 " .x"})
        EXPECT_FALSE(IsShortcutName(bad)) << bad;
}

}  // namespace
