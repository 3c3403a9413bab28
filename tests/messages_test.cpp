// One source for messages and exit codes: every message each program can
// print, with the exit code it ends with, as the program's table of them
// gives them, stands under that code in the manual page's EXIT STATUS and
// in the table of docs/reference.md; every code the program can end with
// is documented in both; and what the two documents list is all in the
// table. The file
// names and line numbers in messages are written as placeholders (NAME,
// FILE, PATH, DIR, N, KEY, OPTION, STRING in the documents, %s or %d in the
// table), compared as *.
#include <gtest/gtest.h>

#include "console.h"
// The messages that both tables list, outside the namespaces of either.
#include "in_place_messages.h"

// The two tables in one place: each program's names are its own.
namespace varnex_table {
#include "varnex/messages.h"
}
namespace link_table {
#include "link/messages.h"
}

#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

typedef std::set<std::pair<int, std::string>> Messages;  // code and message; "" for none

std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << path;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool IsWordCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool AllDigits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

std::string Placeholders(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == 's' || text[i + 1] == 'd')) {
            out += '*';
            i += 2;
            continue;
        }
        if (IsWordCharacter(text[i]) && (i == 0 || !IsWordCharacter(text[i - 1]))) {
            size_t end = i;
            while (end < text.size() && IsWordCharacter(text[end])) ++end;
            const std::string word = text.substr(i, end - i);
            out += word == "NAME" || word == "FILE" || word == "PATH" || word == "N" || word == "KEY" ||
                           word == "OPTION" || word == "STRING" || word == "DIR"
                       ? "*"
                       : word;
            i = end;
            continue;
        }
        out += text[i++];
    }
    return out;
}

// A table of the program's messages, as the program prints them.
Messages FromTable(const Message* table, size_t count) {
    Messages found;
    for (size_t i = 0; i < count; ++i)
        found.insert({table[i].code, table[i].text[0] == '\0' ? "" : Placeholders(table[i].text)});
    return found;
}

std::string Unroff(std::string text) {
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"\\(dq", "\""}, {"\\-", "-"}, {"\\(rs", "\\"}, {"\\&", ""}, {"\\*(PN", "%s"}})
        for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
    return text;
}

// A manual page's EXIT STATUS: each code after .TP as ".B CODE", each
// message after it as a ".B" line or a line of a .nf block.
Messages FromManualPage(const std::string& path) {
    Messages found;
    bool inSection = false, literal = false, afterTp = false;
    int code = -1;
    for (const std::string& line : ReadLines(path)) {
        if (line.rfind(".SH", 0) == 0) {
            inSection = line == ".SH EXIT STATUS";
            continue;
        }
        if (!inSection) continue;
        if (line == ".TP") {
            afterTp = true;
            continue;
        }
        if (afterTp && line.rfind(".B ", 0) == 0 && AllDigits(line.substr(3))) {
            code = std::stoi(line.substr(3));
            found.insert({code, ""});
        } else if (line == ".nf" || line == ".fi") {
            literal = line == ".nf";
        } else if (code >= 0 && literal && !line.empty() && line[0] != '.') {
            found.insert({code, Placeholders(Unroff(line))});
        } else if (code >= 0 && line.rfind(".B ", 0) == 0) {
            found.insert({code, Placeholders(Unroff(line.substr(3)))});
        }
        afterTp = false;
    }
    return found;
}

// The reference's table of a program: the rows "| CODE | messages | when |"
// in its section ("## varnex", "## link"), each message in backquotes.
Messages FromReference(const std::string& path, const std::string& section) {
    Messages found;
    bool inSection = false;
    for (const std::string& line : ReadLines(path)) {
        if (line.rfind("## ", 0) == 0) {
            inSection = line == "## " + section;
            continue;
        }
        if (!inSection || line.rfind("| ", 0) != 0) continue;
        const size_t codeEnd = line.find(" | ", 2);
        if (codeEnd == std::string::npos || !AllDigits(line.substr(2, codeEnd - 2))) continue;
        const int code = std::stoi(line.substr(2, codeEnd - 2));
        found.insert({code, ""});
        const size_t cellEnd = line.find(" | ", codeEnd + 3);
        const std::string cell = line.substr(codeEnd + 3, cellEnd - codeEnd - 3);
        for (size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open)) {
            const size_t close = cell.find('`', open + 1);
            if (close == std::string::npos) break;
            found.insert({code, Placeholders(cell.substr(open + 1, close - open - 1))});
            open = close + 1;
        }
    }
    return found;
}

std::set<int> Codes(const Messages& messages) {
    std::set<int> codes;
    for (const auto& [code, text] : messages) codes.insert(code);
    return codes;
}

void ExpectSame(const Messages& program, const Messages& document, const std::string& what) {
    for (const auto& [code, text] : program) {
        if (!text.empty()) {
            EXPECT_EQ(document.count({code, text}), 1u) << what << " lacks code " << code << ": " << text;
        }
    }
    for (const auto& [code, text] : document) {
        if (!text.empty()) {
            EXPECT_EQ(program.count({code, text}), 1u) << what << " lists what the program never prints, code "
                                                        << code << ": " << text;
        }
    }
    EXPECT_EQ(Codes(program), Codes(document)) << what << ": the exit codes";
}

// The refusals of a file not changed in place, which both programs print
// from in_place_messages.h: the message of each status of the replacing
// (what each program says itself of the others is in its own table).
void AddInPlaceRefusals(Messages* found) {
    static const Message own = {0, "", kNoArgument};
    const InPlaceOwnMessages owns = {&own, &own, &own, &own};
    for (int status = kInPlaceOpened; status <= kInPlaceNoBackup; ++status) {
        const Message& message = InPlaceMessage(static_cast<InPlaceStatus>(status), owns);
        found->insert(*FromTable(&message, 1).begin());
    }
}

Messages VarnexMessages() {
    using namespace varnex_table;
    Messages found = FromTable(kMessages, sizeof kMessages / sizeof kMessages[0]);
    AddInPlaceRefusals(&found);
    for (const char* line : kUsage)
        if (line[0] != '\0') found.insert({kUsageCode, line});
    for (const char* line : kOptionForms) found.insert({kUsageCode, Placeholders(line)});
    return found;
}

Messages LinkMessages() {
    using namespace link_table;
    Messages found = FromTable(kMessages, sizeof kMessages / sizeof kMessages[0]);
    AddInPlaceRefusals(&found);
    for (const char* line : kUsage) found.insert({kUsageCode, Placeholders(line)});
    return found;
}

struct Program {
    const char* name;
    Messages messages;
    const char* page;
};

TEST(Messages, EachStandsWithItsCodeInTheManualPageAndInTheReference) {
    const Program programs[] = {
        {"varnex", VarnexMessages(), SOURCE_DIR "/man/varnex.1"},
        {"link", LinkMessages(), SOURCE_DIR "/man/mklnk.1"},
    };
    for (const Program& p : programs) {
        ASSERT_GE(p.messages.size(), 5u) << p.name;
        ExpectSame(p.messages, FromManualPage(p.page), std::string(p.page));
        ExpectSame(p.messages, FromReference(SOURCE_DIR "/docs/reference.md", p.name),
                   std::string("docs/reference.md's ") + p.name + " table");
    }
}

}  // namespace
