// --replace's matching, as Windows compares paths: ordinal, each UTF-16
// unit upper-cased by itself; the same on both builds (on Windows the
// platform's CompareStringOrdinal, on POSIX the stand-in's table).
#include <gtest/gtest.h>

#include <string>

#include "replace.h"
#include "shell_api.h"

namespace {

typedef std::basic_string<WCHAR> Wide;

Wide W(const std::string& utf8) {
    WCHAR text[256];
    const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, text, 256);
    return units > 0 ? Wide(text, static_cast<size_t>(units - 1)) : Wide();
}

bool Equal(const std::string& a, const std::string& b) {
    const Wide x = W(a), y = W(b);
    return CompareStringOrdinal(x.c_str(), static_cast<int>(x.size()), y.c_str(), static_cast<int>(y.size()), TRUE) ==
           CSTR_EQUAL;
}

TEST(ReplaceMatching, CaseAsWindowsComparesPaths) {
    const struct {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"C:\\Tools\\app.EXE", "c:\\tools\\APP.exe", true},      // ASCII
        {"caf\xC3\xA9", "CAF\xC3\x89", true},                    // é and É
        {"\xC3\xBF", "\xC5\xB8", true},                          // ÿ and Ÿ
        {"stra\xC3\x9F" "e", "STRASSE", false},                  // ß stays ß: not SS
        {"\xC3\x9F", "\xE1\xBA\x9E", false},                     // nor the capital sharp s
        {"\xC3\x9F", "\xC3\x9F", true},
        {"i", "I", true},                                        // no Turkish dotless rule
        {"\xC4\xB1", "I", false},                                // ı, whose upper case is i's
        {"\xC5\xBF", "S", false},                                // ſ, likewise
        {"\xC2\xB5", "\xCE\x9C", false},                         // µ and the capital mu
        {"\xCE\xBC", "\xCE\x9C", true},                          // the small mu and the capital
        {"\xF0\x90\x90\xA8", "\xF0\x90\x90\x80", false},         // outside the plane: never another
        {"\xF0\x90\x90\xA8", "\xF0\x90\x90\xA8", true},
        {"\xEF\xBD\x81", "\xEF\xBC\xA1", true},                  // fullwidth a and A
        {"ab", "abc", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Equal(c.a, c.b), c.equal) << c.a << " and " << c.b;
}

TEST(ReplaceMatching, WhereOldStringStands) {
    const Wide text = W("\\\\Srv\\old\\x"), old = W("\\\\SRV\\OLD");
    const Replacement r = {old.c_str(), old.size(), nullptr, 0};
    EXPECT_TRUE(MatchesAt(text.c_str(), text.size(), 0, r));
    EXPECT_FALSE(MatchesAt(text.c_str(), text.size(), 1, r));
    // Never past the text's end.
    const Wide shorter = W("\\\\srv\\ol");
    EXPECT_FALSE(MatchesAt(shorter.c_str(), shorter.size(), 0, r));
    const Wide end = W("x\\\\srv\\old");
    EXPECT_TRUE(MatchesAt(end.c_str(), end.size(), 1, r));
    EXPECT_FALSE(MatchesAt(end.c_str(), end.size(), 2, r));
}

}  // namespace
