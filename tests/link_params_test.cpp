#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "desktop.h"
#include "keys.h"
#include "params.h"
#include "shell_api.h"
#include "support/utf16_text.h"

namespace {

typedef std::array<std::string, kFieldCount> Fields;

// Reads the fields as C strings, which is how they are used.
ParamsResult Read(const std::string& file, Fields* fields, ShortcutParams* params,
                  size_t limit = kParamsReadLimit) {
    std::memset(params, 'Z', sizeof *params);
    const ParamsResult result =
        ReadShortcutParamsFromBytes(reinterpret_cast<const unsigned char*>(file.data()), file.size(), params, limit);
    for (size_t i = 0; i < kFieldCount; ++i) (*fields)[i] = params->field[i];
    return result;
}

ParamsResult Read(const std::string& file, Fields* fields) {
    static ShortcutParams params;
    return Read(file, fields, &params);
}

std::string Repeat(const std::string& s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

const std::string kUtf8Mark = "\xEF\xBB\xBF";

struct ReadCase {
    const char* name;
    std::string file;
    Fields fields;
    bool unicode;
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class ParamsTable : public testing::TestWithParam<ReadCase> {};

TEST_P(ParamsTable, ReadsTheFields) {
    Fields fields;
    static ShortcutParams params;
    const ParamsResult result = Read(GetParam().file, &fields, &params);
    EXPECT_EQ(result.status, kParamsRead) << "line " << result.line;
    EXPECT_EQ(fields, GetParam().fields);
    EXPECT_EQ(params.unicode, GetParam().unicode);
    EXPECT_EQ(params.keys, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParamsTable,
    testing::Values(
        ReadCase{"FourLines", "App\nC:\\app.exe\nC:\\app.ico\nC:\\work\n",
                 {"App", "C:\\app.exe", "C:\\app.ico", "C:\\work"}, false},
        ReadCase{"CrLfReadsAsLf", "App\r\nC:\\app.exe\r\nC:\\app.ico\r\nC:\\work\r\n",
                 {"App", "C:\\app.exe", "C:\\app.ico", "C:\\work"}, false},
        ReadCase{"OneLineLeavesTheRestEmpty", "App", {"App", "", "", ""}, false},
        ReadCase{"EmptyFile", "", {"", "", "", ""}, false},
        ReadCase{"LastLineWithoutLf", "a\nb\nc\nd", {"a", "b", "c", "d"}, false},
        ReadCase{"FifthLineIsNotAField", "a\nb\nc\nd\ne\n", {"a", "b", "c", "d"}, false},
        ReadCase{"ByteOneAEndsTheFile", "App\nC:\\a\x1A" "pp.exe\nC:\\x.ico\n", {"App", "C:\\a", "", ""}, false},
        ReadCase{"LoneCrAndTabStay", "A\rB\n\tC:\\app.exe\n\r\r\nw\n", {"A\rB", "\tC:\\app.exe", "\r", "w"}, false},
        ReadCase{"CrCrLfKeepsOneCr", "a\r\r\nb\n", {"a\r", "b", "", ""}, false},
        ReadCase{"NulEndsTheFieldsText", std::string("ab\0cd\nt\n", 8), {"ab", "t", "", ""}, false},
        ReadCase{"SpacesAreKept", "  App  \n   \n", {"  App  ", "   ", "", ""}, false},
        ReadCase{"LineOf259", Repeat("n", 259) + "\nt\n", {Repeat("n", 259), "t", "", ""}, false},
        ReadCase{"LineOf260ReadWholeWithItsLf", Repeat("n", 260) + "\nt\ni\nw\n",
                 {Repeat("n", 260), "t", "i", "w"}, false},
        ReadCase{"LineOf260WithCrLf", Repeat("n", 260) + "\r\nt\n", {Repeat("n", 260), "t", "", ""}, false},
        ReadCase{"LineOf260AtTheEnd", Repeat("n", 260) + "\nb\nc\n" + Repeat("w", 259),
                 {Repeat("n", 260), "b", "c", Repeat("w", 259)}, false},
        ReadCase{"LongFifthLineIsIgnored", "a\nb\nc\nd\n" + Repeat("e", 5000), {"a", "b", "c", "d"}, false},
        // Without a mark the bytes are the ANSI code page's, whatever they are.
        ReadCase{"AnsiBytesAsTheyAre", "Caf\xE9\n\xC3\xA9\nx\xEF\xBB\xBF\n", {"Caf\xE9", "\xC3\xA9", "x" + kUtf8Mark, ""}, false},
        // A mark that begins a later line (two files joined) is no text.
        ReadCase{"MarkThatBeginsALine", "App\n\xEF\xBB\xBF" "C:\\x.exe\n\xEF\xBB\xBF\xEF\xBB\xBF\n",
                 {"App", "C:\\x.exe", "", ""}, false},
        // Where the text starts: after spaces too, every mark there, and at
        // the end of the file; inside the text a mark is text.
        ReadCase{"MarksWhereTheTextStarts", " \xEF\xBB\xBF" "App\n\xEF\xBB\xBF \xEF\xBB\xBF" "C:\\x\xEF\xBB\xBF\n\ta\n \xEF\xBB\xBF",
                 {" App", " C:\\x" + kUtf8Mark, "\ta", " "}, false},
        ReadCase{"MarkAtTheEndOfTheFile", "App\nC:\\x.exe\n\xEF\xBB\xBF", {"App", "C:\\x.exe", "", ""}, false},
        ReadCase{"Utf8MarkAtTheEndOfTheFile", kUtf8Mark + "App\n" + kUtf8Mark, {"App", "", "", ""}, true},
        ReadCase{"Utf16MarksWhereTheTextStarts", Utf16(" \uFEFFApp\n\uFEFF \uFEFFC:\\x\uFEFF\n  \n\uFEFF"),
                 {" App", " C:\\x\xEF\xBB\xBF", "  ", ""}, true},
        ReadCase{"Utf8MarkThatBeginsALine", kUtf8Mark + "App\n" + kUtf8Mark + "C:\\x.exe\n", {"App", "C:\\x.exe", "", ""},
                 true},
        ReadCase{"Utf16MarkThatBeginsALine", Utf16("App\n\uFEFFC:\\x.exe\n\uFEFF\uFEFF\n"),
                 {"App", "C:\\x.exe", "", ""}, true},
        ReadCase{"HalfAMarkIsAnsi", "\xEF\xBBx\n", {"\xEF\xBBx", "", "", ""}, false},
        ReadCase{"Utf8Mark", kUtf8Mark + "Caf\xC3\xA9\r\nC:\\x.exe\r\n", {"Caf\xC3\xA9", "C:\\x.exe", "", ""}, true},
        ReadCase{"Utf16LittleEndian", Utf16("Отчёт\r\nC:\\Отчёт.exe\r\n\r\nC:\\w\r\n"),
                 {"Отчёт", "C:\\Отчёт.exe", "", "C:\\w"}, true},
        ReadCase{"Utf16BigEndian", Utf16("Caf\xC3\xA9\nC:\\x.exe\n", false), {"Caf\xC3\xA9", "C:\\x.exe", "", ""}, true},
        ReadCase{"Utf16PairsAndCrs", Utf16("\U0001F600 a\rb\r\r\nx"), {"\U0001F600 a\rb\r", "x", "", ""}, true},
        ReadCase{"MarkAlone", Utf16(""), {"", "", "", ""}, true},
        ReadCase{"Utf8MarkAlone", kUtf8Mark, {"", "", "", ""}, true},
        ReadCase{"Utf16OneAEndsTheFile", Utf16("App\nC:\\a\x1A" "b\nC:\\x.ico\n"), {"App", "C:\\a", "", ""}, true},
        ReadCase{"Utf16NulEndsTheFieldsText", Utf16(std::string("ab\0cd\nt\n", 8)), {"ab", "t", "", ""}, true},
        // The limit counts UTF-16 units: 260 of them, whatever their bytes.
        ReadCase{"Utf8LineOf260Units", kUtf8Mark + Repeat("\xC3\xA9", 260) + "\nt\n", {Repeat("\xC3\xA9", 260), "t", "", ""},
                 true},
        ReadCase{"Utf16LineOf130Pairs", Utf16(Repeat("\U0001F600", 130) + "\nt"),
                 {Repeat("\U0001F600", 130), "t", "", ""}, true}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(Params, LineLongerThanAFieldIsRefused) {
    struct {
        std::string file;
        int line;
    } cases[] = {
        {Repeat("n", 261) + "\n", 1},
        {Repeat("n", 300) + "\nt\ni\nw\n", 1},
        {"a\n" + Repeat("t", 261), 2},
        {"a\nb\nc\n" + Repeat("w", 261) + "\n", 4},
        // A path holds at most 259 characters, which Windows opens with its NUL.
        {"a\n" + Repeat("t", 260) + "\n", 2},
        {"a\nb\n" + Repeat("i", 260), 3},
        {"a\nb\nc\n" + Repeat("w", 260) + "\n", 4},
        {"a\n" + Repeat("t", 259) + "\n" + Repeat("i", 259) + "\n" + Repeat("w", 259) + "\n", 0},
        {kUtf8Mark + "a\n" + Repeat("\xC3\xA9", 260), 2},
        {kUtf8Mark + "a\n" + Repeat("\xC3\xA9", 259), 0},
        {Utf16("a\n" + Repeat("b", 258) + "\U0001F600"), 2},
        {Utf16("a\n" + Repeat("b", 257) + "\U0001F600"), 0},
        {Repeat("n", 260) + "\r" + "\n", 0},  // CR LF is the line's end
        {Repeat("n", 260) + "\rx\n", 1},      // a lone CR is a character
        {Repeat("n", 260) + "\x1A" + Repeat("x", 50), 0},
        {kUtf8Mark + Repeat("\xC3\xA9", 261), 1},
        {Utf16("a\n" + Repeat("b", 259) + "\U0001F600"), 2},  // the pair's second unit is the 261st
    };
    for (const auto& c : cases) {
        Fields fields;
        const ParamsResult result = Read(c.file, &fields);
        EXPECT_EQ(result.status, c.line == 0 ? kParamsRead : kParamsLineTooLong) << c.file.size() << " bytes";
        if (c.line != 0) {
            EXPECT_EQ(result.line, c.line);
        }
    }
}

// A sequence that the file's encoding does not have ends the reading at
// its line; without a mark no byte is refused.
TEST(Params, InvalidTextNamesItsLine) {
    const std::string lone = Utf16("a\nb");
    struct {
        const char* what;
        std::string file;
        int line;
    } cases[] = {
        {"a byte that begins nothing", kUtf8Mark + "a\nb\xFF\n", 2},
        {"a sequence cut short", kUtf8Mark + "a\n\xC3", 2},
        {"an overlong form", kUtf8Mark + "\xC0\xAF", 1},
        {"an encoded surrogate", kUtf8Mark + "x\ny\nz\n\xED\xA0\x80", 4},
        {"a lone high surrogate", lone + std::string("\x00\xD8", 2) + Utf16("x", true, false), 2},
        {"a lone low surrogate", Utf16("a\nb\nc\nd\ne\n") + std::string("\x00\xDC", 2), 6},
        {"two high surrogates", Utf16("") + std::string("\x3D\xD8\x3D\xD8\x00\xDE", 6), 1},
        {"two high surrogates at the end", Utf16("") + std::string("\x3D\xD8\x3D\xD8", 4), 1},
        {"an odd byte at the end", lone + "x", 2},
        {"invalid text in an ignored line", kUtf8Mark + "a\nb\nc\nd\nFoo=\xFF\n", 5},
    };
    for (const auto& c : cases) {
        Fields fields;
        const ParamsResult result = Read(c.file, &fields);
        EXPECT_EQ(result.status, kParamsInvalidText) << c.what;
        EXPECT_EQ(result.line, c.line) << c.what;
    }
    Fields fields;
    EXPECT_EQ(Read("a\xFF\n\xC3\n\xED\xA0\x80\n", &fields).status, kParamsRead);
}

const std::string kFields = "App\nC:\\app.exe\nC:\\app.ico\nC:\\work\n";

// What the keyed lines give, key by key.
TEST(Params, KeyedLinesSetTheirKeys) {
    struct {
        std::string lines;
        Key key;
        const char* text;  // Arguments and Description
        int number;        // IconIndex, ShowCommand, HotKey, RunAsAdministrator
    } cases[] = {
        {"Arguments=-x \"a b\"", kArguments, "-x \"a b\"", 0},
        {"  arguments =  -x  y  ", kArguments, "-x  y", 0},
        // Tabs around the key and its '=' are trimmed like spaces; in the
        // value they are text.
        {"\tArguments=x", kArguments, "x", 0},
        {" \t Arguments \t=\tx\t", kArguments, "\tx\t", 0},
        {"ARGUMENTS=", kArguments, "", 0},
        {"Arguments=   ", kArguments, "   ", 0},  // spaces only stay, as in the fields
        {"Arguments=a=b", kArguments, "a=b", 0},
        {"Arguments=" + Repeat("a", 1023), kArguments, nullptr, 0},
        {"Description=Starts the editor", kDescription, "Starts the editor", 0},
        {"Description=" + Repeat("d", 259), kDescription, nullptr, 0},  // what Windows reads of one
        {"IconIndex=5", kIconIndex, nullptr, 5},
        {"IconIndex=-3", kIconIndex, nullptr, -3},
        {"IconIndex=+7", kIconIndex, nullptr, 7},
        {"IconIndex=007", kIconIndex, nullptr, 7},
        {"IconIndex=2147483647", kIconIndex, nullptr, 2147483647},
        {"IconIndex=-2147483648", kIconIndex, nullptr, -2147483647 - 1},
        {"ShowCommand=normal", kShowCommand, nullptr, 1},
        {"ShowCommand=Maximized", kShowCommand, nullptr, 3},
        {"showcommand=MINIMIZED", kShowCommand, nullptr, 7},
        {"HotKey=Ctrl+Alt+E", kHotKey, nullptr, 0x0645},
        {"HotKey=Ctrl+Shift+F9", kHotKey, nullptr, 0x0378},
        {"HotKey=F12", kHotKey, nullptr, 0x007B},
        {"HotKey=f1", kHotKey, nullptr, 0x0070},
        {"HotKey=Shift+F24", kHotKey, nullptr, 0x0187},
        {"HotKey=alt+1", kHotKey, nullptr, 0x0431},
        {"HotKey= Control + Alt + z ", kHotKey, nullptr, 0x065A},
        {"HotKey=Shift+Alt+Ctrl+0", kHotKey, nullptr, 0x0730},
        {"HotKey=NumLock", kHotKey, nullptr, 0x0090},
        {"HotKey=ctrl+scrolllock", kHotKey, nullptr, 0x0291},
        {"RunAsAdministrator=yes", kRunAsAdministrator, nullptr, 1},
        {"RunAsAdministrator=No", kRunAsAdministrator, nullptr, 0},
    };
    for (const auto& c : cases) {
        Fields fields;
        static ShortcutParams params;
        const ParamsResult result = Read(kFields + c.lines + "\n", &fields, &params);
        ASSERT_EQ(result.status, kParamsRead) << c.lines;
        EXPECT_EQ(fields, (Fields{"App", "C:\\app.exe", "C:\\app.ico", "C:\\work"})) << c.lines;
        EXPECT_EQ(params.keys, 1u << c.key) << c.lines;
        const size_t value = c.lines.find('=') + 1;
        switch (c.key) {
        case kArguments:
            EXPECT_EQ(params.arguments, std::string(c.text ? c.text : c.lines.c_str() + value)) << c.lines;
            break;
        case kDescription:
            EXPECT_EQ(params.description, std::string(c.text ? c.text : c.lines.c_str() + value)) << c.lines;
            break;
        case kIconIndex:
            EXPECT_EQ(params.iconIndex, c.number) << c.lines;
            break;
        case kShowCommand:
            EXPECT_EQ(params.showCommand, c.number) << c.lines;
            break;
        case kHotKey:
            EXPECT_EQ(params.hotKey, c.number) << c.lines;
            break;
        case kRunAsAdministrator:
            EXPECT_EQ(params.runAsAdministrator, c.number == 1) << c.lines;
            break;
        case kKeyCount:
            break;
        }
    }
}

TEST(Params, EveryKeyTogetherAndTheDefaults) {
    Fields fields;
    static ShortcutParams params;
    ASSERT_EQ(Read(kFields, &fields, &params).status, kParamsRead);
    EXPECT_EQ(params.keys, 0u);
    EXPECT_EQ(params.iconIndex, 0);
    EXPECT_EQ(params.showCommand, SW_SHOWNORMAL);
    EXPECT_EQ(params.hotKey, 0);
    EXPECT_FALSE(params.runAsAdministrator);
    const std::string all = "Arguments=-a\r\nDescription=D\r\nIconIndex=2\r\nShowCommand=minimized\r\n"
                            "HotKey=Ctrl+Alt+Q\r\nRunAsAdministrator=yes\r\n";
    for (const std::string& file : {kFields + all, Utf16(kFields + all), kUtf8Mark + kFields + all}) {
        const ParamsResult result = Read(file, &fields, &params);
        ASSERT_EQ(result.status, kParamsRead) << result.line;
        EXPECT_EQ(params.keys, (1u << kKeyCount) - 1);
        EXPECT_STREQ(params.arguments, "-a");
        EXPECT_STREQ(params.description, "D");
        EXPECT_EQ(params.iconIndex, 2);
        EXPECT_EQ(params.showCommand, SW_SHOWMINNOACTIVE);
        EXPECT_EQ(params.hotKey, 0x0651);
        EXPECT_TRUE(params.runAsAdministrator);
    }
}

// A line that is not a key followed by '=' is ignored, as every line after
// the fourth always was.
TEST(Params, LinesThatSetNoKeyAreIgnored) {
    for (const std::string& line : std::vector<std::string>{"Foo=bar", "Arguments", "Arguments: -x", "=x", "# Arguments=x",
                                    "Argument=x", "Arguments x=y", "\tArguments\tx=y", "Hot Key=F1",
                                    "Foo=" + Repeat("f", 5000), Repeat("x", 261), ""}) {
        Fields fields;
        static ShortcutParams params;
        const ParamsResult result = Read(kFields + line + "\nmore\n", &fields, &params);
        EXPECT_EQ(result.status, kParamsRead) << line;
        EXPECT_EQ(params.keys, 0u) << line;
    }
    // Keys before the fifth line are fields; after the end of the file
    // there is nothing to read.
    Fields fields;
    static ShortcutParams params;
    EXPECT_EQ(Read("App\nArguments=x\n", &fields, &params).status, kParamsRead);
    EXPECT_EQ(fields[kTarget], "Arguments=x");
    EXPECT_EQ(params.keys, 0u);
    EXPECT_EQ(Read(kFields + "\x1A" "Arguments=x\n", &fields, &params).status, kParamsRead);
    EXPECT_EQ(params.keys, 0u);
}

// The fields, filler lines, and `last` (in the file's encoding, made by
// `encode` with its mark) placed so that its first `inside` bytes lie
// within the first kParamsReadLimit bytes of the file.
std::string WithLastLineCut(std::string (*encode)(const std::string&), const std::string& last, size_t inside) {
    const size_t mark = encode("").size(), unit = encode("x").size() - mark;
    const size_t length = (kParamsReadLimit - inside - mark) / unit;  // of the text before `last`
    std::string text = kFields;
    while (text.size() + 14 <= length) text += "filler line\n";
    if (text.size() < length) text += std::string(length - text.size() - 1, 'x') + "\n";
    const std::string file = encode(text + last);
    EXPECT_EQ(encode(text).size() + inside, kParamsReadLimit) << last;
    return file;
}

std::string Ansi(const std::string& text) { return text; }
std::string Utf8(const std::string& text) { return kUtf8Mark + text; }
std::string Utf16Le(const std::string& text) { return Utf16(text); }

// What lies past the first MiB of the file is not read, so that a file
// that never ends is read as far as it always was; and a line that the
// limit cuts is not read either, whatever it holds: neither the start of
// a value nor the CR of a CR LF, nor half a character.
TEST(Params, LineThatTheLimitCutsIsNotRead) {
    const Fields kAll = {"App", "C:\\app.exe", "C:\\app.ico", "C:\\work"};
    struct {
        const char* what;
        std::string file;
        size_t limit;
        unsigned keys;  // the keys set
        Fields fields;
    } cases[] = {
        {"inside a number", WithLastLineCut(Ansi, "IconIndex=12345\n", 12), kParamsReadLimit, 0, kAll},
        {"inside a long value", WithLastLineCut(Ansi, "Arguments=" + Repeat("a", 100) + "\n", 50), kParamsReadLimit, 0,
         kAll},
        {"between CR and LF", WithLastLineCut(Ansi, "Description=abc\r\n", 16), kParamsReadLimit, 0, kAll},
        {"inside a UTF-8 sequence", WithLastLineCut(Utf8, "Description=\xC3\xA9\n", 13), kParamsReadLimit, 0, kAll},
        {"inside a UTF-16 pair", WithLastLineCut(Utf16Le, "Description=a\U0001F600\n", 28), kParamsReadLimit, 0,
         kAll},
        {"after a whole line", WithLastLineCut(Ansi, "Arguments=in\nDescription=d\n", 14), kParamsReadLimit,
         1u << kArguments, kAll},
        {"a file that ends at the limit", WithLastLineCut(Ansi, "Arguments=in", 12), kParamsReadLimit,
         1u << kArguments, kAll},
        {"after line 4", kFields + "IconIndex=1\n", kFields.size(), 0, kAll},
    };
    for (const auto& c : cases) {
        Fields fields;
        static ShortcutParams params;
        const ParamsResult result = Read(c.file, &fields, &params, c.limit);
        EXPECT_EQ(result.status, kParamsRead) << c.what << ", line " << result.line;
        EXPECT_EQ(params.keys, c.keys) << c.what;
        EXPECT_EQ(fields, c.fields) << c.what;
    }
}

// A line that is invalid or too long is refused wherever the limit falls:
// what was read of it decides. So a line of the fields that the limit
// cuts is too long (it goes on past what is read), never an empty field;
// a keyed line is refused when what was read of it is already longer
// than its key takes, or holds what its encoding does not have.
TEST(Params, WhatTheLimitCutsIsRefusedWhereItIsAlreadyWrong) {
    struct {
        const char* what;
        std::string file;
        size_t limit;
        ParamsStatus status;
        int line;
    } cases[] = {
        {"inside line 1", kFields, 2, kParamsLineTooLong, 1},
        {"inside line 2", kFields, 10, kParamsLineTooLong, 2},
        {"before line 4's LF", kFields, kFields.size() - 1, kParamsLineTooLong, 4},
        {"before line 3", kFields, 15, kParamsLineTooLong, 3},
        {"a long value", WithLastLineCut(Ansi, "Arguments=" + Repeat("a", 1100) + "\n", 1090), kParamsReadLimit,
         kParamsLineTooLong, 0},
        {"a short value", WithLastLineCut(Ansi, "IconIndex=" + Repeat(" ", 300) + "1\n", 270), kParamsReadLimit,
         kParamsLineTooLong, 0},
        {"a description", WithLastLineCut(Utf8, "Description=" + Repeat("\xC3\xA9", 300) + "\n", 12 + 2 * 260),
         kParamsReadLimit, kParamsLineTooLong, 0},
        {"invalid text", WithLastLineCut(Utf8, "Description=\xFF" + Repeat("d", 100), 20), kParamsReadLimit,
         kParamsInvalidText, 0},
        {"invalid text in a line of no key", WithLastLineCut(Utf8, "Foo=\xFF" + Repeat("d", 100), 20),
         kParamsReadLimit, kParamsInvalidText, 0},
        {"a value that fits so far", WithLastLineCut(Ansi, "Description=" + Repeat("d", 300), 12 + 259),
         kParamsReadLimit, kParamsRead, 0},
    };
    for (const auto& c : cases) {
        Fields fields;
        static ShortcutParams params;
        const ParamsResult result = Read(c.file, &fields, &params, c.limit);
        EXPECT_EQ(result.status, c.status) << c.what;
        if (c.line != 0) {
            EXPECT_EQ(result.line, c.line) << c.what;
        } else if (c.status != kParamsRead) {
            EXPECT_GT(result.line, 4) << c.what;
        }
        EXPECT_EQ(params.keys, 0u) << c.what;
    }
}

// A source that never ends: its head, then its tail byte for ever.
struct Endless {
    std::string head;  // then `tail` for ever
    char tail;
    size_t taken;
};

size_t ReadEndless(void* from, unsigned char* buffer, size_t size, bool*) {
    Endless* source = static_cast<Endless*>(from);
    for (size_t i = 0; i < size; ++i, ++source->taken)
        buffer[i] = static_cast<unsigned char>(source->taken < source->head.size() ? source->head[source->taken]
                                                                                      : source->tail);
    return size;
}

// A garbage file: one whose first line holds a byte that is no UTF-8, or
// a lone surrogate, and then text for ever, or a line too long; the line
// is refused at once, and nothing past it is read.
TEST(Params, GarbageIsRefusedWhereItStarts) {
    struct {
        const char* what;
        std::string head;
        char tail;
        ParamsStatus status;
        int line;
    } cases[] = {
        {"a byte of no UTF-8", kUtf8Mark + "\xFF", 'x', kParamsInvalidText, 1},
        {"a lone surrogate", std::string("\xFF\xFE\x00\xD8", 4), 'x', kParamsInvalidText, 1},
        {"a byte of no UTF-8 in line 2", kUtf8Mark + "Name\n\xFF", 'x', kParamsInvalidText, 2},
        {"a line without end", kUtf8Mark, 'x', kParamsLineTooLong, 1},
        {"a line of ANSI text without end", "Name\nC:\\", 'x', kParamsLineTooLong, 2},
    };
    for (const auto& c : cases) {
        static ShortcutParams params;
        Endless source = {c.head, c.tail, 0};
        const ParamsResult result = ReadShortcutParams(ByteSource{ReadEndless, &source}, &params);
        EXPECT_EQ(result.status, c.status) << c.what;
        EXPECT_EQ(result.line, c.line) << c.what;
        EXPECT_LE(source.taken, 2 * sizeof(TextReader::bytes)) << c.what << ": read past the line";
    }
}

TEST(Params, KeyThatCannotTakeItsValueOrComesTwice) {
    struct {
        std::string lines;
        ParamsStatus status;
        int line;
        Key key;
    } cases[] = {
        {"IconIndex=", kParamsValueRefused, 5, kIconIndex},
        {"IconIndex=x", kParamsValueRefused, 5, kIconIndex},
        {"IconIndex=1.5", kParamsValueRefused, 5, kIconIndex},
        {"IconIndex=5 x", kParamsValueRefused, 5, kIconIndex},
        {"IconIndex=-", kParamsValueRefused, 5, kIconIndex},
        {"IconIndex=2147483648", kParamsValueRefused, 5, kIconIndex},
        {"IconIndex=-2147483649", kParamsValueRefused, 5, kIconIndex},
        {"IconIndex=99999999999999999999", kParamsValueRefused, 5, kIconIndex},
        {"ShowCommand=max", kParamsValueRefused, 5, kShowCommand},
        {"ShowCommand=hidden", kParamsValueRefused, 5, kShowCommand},
        {"ShowCommand=3", kParamsValueRefused, 5, kShowCommand},
        {"ShowCommand=", kParamsValueRefused, 5, kShowCommand},
        {"HotKey=E", kParamsValueRefused, 5, kHotKey},  // typing, not a hot key
        {"HotKey=Shift+E", kParamsValueRefused, 5, kHotKey},
        {"HotKey=Z", kParamsValueRefused, 5, kHotKey},
        {"HotKey=Shift+Z", kParamsValueRefused, 5, kHotKey},
        {"HotKey=7", kParamsValueRefused, 5, kHotKey},
        {"HotKey=shift+0", kParamsValueRefused, 5, kHotKey},
        {"HotKey=Ctrl+Ctrl+E", kParamsValueRefused, 5, kHotKey},
        {"HotKey=Ctrl+Control+E", kParamsValueRefused, 5, kHotKey},
        {"HotKey=Ctrl+", kParamsValueRefused, 5, kHotKey},
        {"HotKey=Ctrl+Alt", kParamsValueRefused, 5, kHotKey},
        {"HotKey=Ctrl+F25", kParamsValueRefused, 5, kHotKey},
        {"HotKey=Ctrl+F0", kParamsValueRefused, 5, kHotKey},
        {"HotKey=Ctrl+F01", kParamsValueRefused, 5, kHotKey},
        {"HotKey=Ctrl+Esc", kParamsValueRefused, 5, kHotKey},
        {"HotKey=Win+E", kParamsValueRefused, 5, kHotKey},
        {"HotKey=Ctrl+Alt+EE", kParamsValueRefused, 5, kHotKey},
        {"HotKey=Ctrl+Alt+\xC3\x89", kParamsValueRefused, 5, kHotKey},
        {"HotKey=", kParamsValueRefused, 5, kHotKey},
        {"RunAsAdministrator=true", kParamsValueRefused, 5, kRunAsAdministrator},
        {"RunAsAdministrator=", kParamsValueRefused, 5, kRunAsAdministrator},
        {"Arguments=a\nFoo\narguments=b", kParamsKeyGivenTwice, 7, kArguments},
        {"RunAsAdministrator=no\nRunAsAdministrator=no", kParamsKeyGivenTwice, 6, kRunAsAdministrator},
        {"IconIndex=1\r\nIconIndex=x", kParamsKeyGivenTwice, 6, kIconIndex},
        {"Arguments=" + Repeat("a", 1024), kParamsLineTooLong, 5, kArguments},
        {"Description=" + Repeat("d", 2000), kParamsLineTooLong, 5, kDescription},
        {"Description=" + Repeat("d", 260), kParamsLineTooLong, 5, kDescription},
        {"Description=  " + Repeat("d", 259) + "  ", kParamsRead, 0, kKeyCount},
        {"HotKey=" + Repeat(" ", 255) + "F1", kParamsLineTooLong, 5, kHotKey},
    };
    for (const auto& c : cases) {
        Fields fields;
        const ParamsResult result = Read(kFields + c.lines + "\n", &fields);
        EXPECT_EQ(result.status, c.status) << c.lines;
        EXPECT_EQ(result.line, c.line) << c.lines;
        EXPECT_EQ(result.key, c.key) << c.lines;
    }
    EXPECT_STREQ(KeyName(kHotKey), "HotKey");
    EXPECT_STREQ(KeyName(kRunAsAdministrator), "RunAsAdministrator");
}

// What --print spells a value as is what the key reads back: every hot key
// word that has a spelling, and only those the key takes; the three show
// commands.
TEST(Params, SpelledValuesReadBack) {
    size_t spelled = 0;
    for (unsigned word = 0; word <= 0xFFFF; ++word) {
        char text[64];
        if (!SpellHotKey(static_cast<uint16_t>(word), text, sizeof text)) continue;
        ++spelled;
        Fields fields;
        static ShortcutParams params;
        ASSERT_EQ(Read(kFields + "HotKey=" + text + "\n", &fields, &params).status, kParamsRead) << text;
        EXPECT_EQ(params.hotKey, word) << text;
    }
    // 36 letters and digits with Ctrl, Alt or both (and Shift or not); 26
    // other keys with any of the 8 sets of modifiers.
    EXPECT_EQ(spelled, 36u * 6 + 26u * 8);
    char text[64];
    EXPECT_FALSE(SpellHotKey(0x0045, text, sizeof text)) << "E alone is typing";
    EXPECT_FALSE(SpellHotKey(0x0824, text, sizeof text)) << "a key and a modifier the key does not take";
    EXPECT_TRUE(SpellHotKey(0x0645, text, sizeof text));
    EXPECT_STREQ(text, "Ctrl+Alt+E");
    for (const int show : {SW_SHOWNORMAL, SW_SHOWMAXIMIZED, SW_SHOWMINNOACTIVE}) {
        const char* word = nullptr;
        ASSERT_TRUE(SpellShowCommand(show, &word));
        Fields fields;
        static ShortcutParams params;
        ASSERT_EQ(Read(kFields + "ShowCommand=" + word + "\n", &fields, &params).status, kParamsRead) << word;
        EXPECT_EQ(params.showCommand, show) << word;
    }
    const char* word = nullptr;
    EXPECT_FALSE(SpellShowCommand(2, &word));
}

// The long values count UTF-16 units in Unicode text too.
TEST(Params, LongValuesCountUnits) {
    Fields fields;
    static ShortcutParams params;
    const std::string longest = Repeat("\xC3\xA9", 1023);
    ASSERT_EQ(Read(kUtf8Mark + kFields + "Arguments=" + longest, &fields, &params).status, kParamsRead);
    EXPECT_EQ(params.arguments, longest);
    EXPECT_EQ(Read(Utf16(kFields + "Arguments=" + longest + "\xC3\xA9"), &fields, &params).status, kParamsLineTooLong);
    const std::string description = Repeat("\xC3\xA9", 259);
    ASSERT_EQ(Read(Utf16(kFields + "Description=" + description), &fields, &params).status, kParamsRead);
    EXPECT_EQ(params.description, description);
    EXPECT_EQ(Read(kUtf8Mark + kFields + "Description=" + description + "\xC3\xA9", &fields, &params).status,
              kParamsLineTooLong);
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
                             "LPT", "AUXILIARY", "xNUL", "NUL-x", "Com", "CONIN", "my nul", "a$b",
                             "[a]{b}", "a;b,c=d+e'f", "LPT0", "COM0.txt", "COM" SUP1 SUP2, SUP1, "CO" SUP1,
                             "x" "COM" SUP1})
        EXPECT_TRUE(IsShortcutName(good, CP_ACP)) << good;
    for (const char* bad : {"a\\b", "../x", "/abs", "x\\",                        // separators
                            "a:b", "C:", "a<b", "a>b", "a\"b", "a|b", "a?", "*",    // not in file names
                            "tab\there", "\x01", "line\x1F", "cr\r",
                            "CON", "PRN", "AUX", "NUL", "COM1", "COM9", "LPT1", "LPT9",  // devices
                            "CONIN$", "CONOUT$", "nul", "Nul", "cOm5", "conout$",
                            "NUL.txt", "nul.tar.gz", "AUX.", "NUL .txt", "CON  .x",
                            "COM" SUP1, "COM" SUP2, "COM" SUP3, "LPT" SUP1, "LPT" SUP2, "LPT" SUP3,
                            "com" SUP1, "Lpt" SUP3 ".txt", "COM" SUP2 " .x"})
        EXPECT_FALSE(IsShortcutName(bad, CP_ACP)) << bad;
    // Unicode text is UTF-8 on every platform.
    for (const char* good : {"\xC3\xA9\xE2\x82\xAC", "Отчёт", "COM\xC2\xB9\xC2\xB2"})
        EXPECT_TRUE(IsShortcutName(good, CP_UTF8)) << good;
    for (const char* bad : {"COM\xC2\xB9", "lpt\xC2\xB3.txt", "nul", "a:b"})
        EXPECT_FALSE(IsShortcutName(bad, CP_UTF8)) << bad;
}

// A folder named, a separator, the name and ".lnk": no separator after
// one, nor on Windows after a drive alone, which names the drive's current
// folder.
TEST(Params, PathInAFolder) {
    const ShortcutParams params = [] {
        ShortcutParams p = {};
        std::strcpy(p.field[kName], "App");
        return p;
    }();
    const std::string sep(1, kPathSeparator);
    const struct {
        const char* folder;
        std::string path;
    } cases[] = {
        {"dir", "dir" + sep + "App.lnk"},
        {"dir/", "dir/App.lnk"},
        {"C:", kDriveCurrentFolders ? "C:App.lnk" : "C:" + sep + "App.lnk"},
        {"C:\\", kPathSeparator == '\\' ? "C:\\App.lnk" : "C:\\" + sep + "App.lnk"},
        {"CC:", "CC:" + sep + "App.lnk"},
    };
    for (const auto& c : cases) {
        char path[64];
        ASSERT_TRUE(PathInFolder(c.folder, params, path, sizeof path)) << c.folder;
        EXPECT_EQ(std::string(path), c.path) << c.folder;
    }
}

}  // namespace
