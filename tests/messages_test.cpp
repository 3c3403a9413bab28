// One source for messages and exit codes: every message each program can
// print, with the exit code it ends with, as its source gives them, stands
// under that code in the manual page's EXIT STATUS and in README's table;
// every code the program can end with is documented in both; and what the
// two documents list is all in the program. The file names and line
// numbers in messages are written as placeholders (NAME, FILE, PATH, N in
// the documents, %s, %d or a name argument in the source), compared as *.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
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

std::string Placeholders(std::string text) {
    return std::regex_replace(text, std::regex("\\b(NAME|FILE|PATH|N)\\b|%s|%d"), "*");
}

// What the program's source prints before each `return CODE;`: the calls
// of its PrintLine since the return before.
Messages FromSource(const std::string& path) {
    const std::regex print("PrintLine\\(\"((?:\\\\.|[^\"\\\\])*)\"\\s*(,\\s*\\w+)?");
    const std::regex exit("return\\s+([0-9]+)\\s*;");
    Messages found;
    std::vector<std::string> pending;
    for (const std::string& line : ReadLines(path)) {
        std::smatch m;
        if (std::regex_search(line, m, print)) {
            std::string text = std::regex_replace(m[1].str(), std::regex("\\\\(.)"), "$1");
            // PrintLine(text, name) prints the name in quotes and a full stop.
            if (m[2].matched && text.find('%') == std::string::npos) text += "\"*\".";
            if (!text.empty()) pending.push_back(Placeholders(text));
        }
        if (std::regex_search(line, m, exit)) {
            const int code = std::stoi(m[1].str());
            if (pending.empty()) found.insert({code, ""});
            for (const std::string& text : pending) found.insert({code, text});
            pending.clear();
        }
    }
    return found;
}

std::string Unroff(std::string text) {
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"\\(dq", "\""}, {"\\-", "-"}, {"\\(rs", "\\"}, {"\\&", ""}})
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
        std::smatch m;
        if (line == ".TP") {
            afterTp = true;
            continue;
        }
        if (afterTp && std::regex_match(line, m, std::regex("\\.B ([0-9]+)"))) {
            code = std::stoi(m[1].str());
            found.insert({code, ""});
        } else if (line == ".nf" || line == ".fi") {
            literal = line == ".nf";
        } else if (code >= 0 && literal && line[0] != '.') {
            found.insert({code, Placeholders(Unroff(line))});
        } else if (code >= 0 && line.rfind(".B ", 0) == 0) {
            found.insert({code, Placeholders(Unroff(line.substr(3)))});
        }
        afterTp = false;
    }
    return found;
}

// README's table of a program: the rows "| CODE | messages | when |" in its
// section ("## varnex", "## link"), each message in backquotes.
Messages FromReadme(const std::string& path, const std::string& section) {
    Messages found;
    bool inSection = false;
    for (const std::string& line : ReadLines(path)) {
        if (line.rfind("## ", 0) == 0) {
            inSection = line == "## " + section;
            continue;
        }
        std::smatch m;
        if (!inSection || !std::regex_search(line, m, std::regex("^\\| ([0-9]+) \\| ([^|]*) \\|"))) continue;
        const int code = std::stoi(m[1].str());
        found.insert({code, ""});
        const std::string cell = m[2].str();
        const std::regex quoted("`([^`]+)`");
        for (auto it = std::sregex_iterator(cell.begin(), cell.end(), quoted); it != std::sregex_iterator(); ++it)
            found.insert({code, Placeholders((*it)[1].str())});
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

struct Program {
    const char* name;
    const char* source;
    const char* page;
};

const Program kPrograms[] = {
    {"varnex", SOURCE_DIR "/varnex/main.cpp", SOURCE_DIR "/man/varnex.1"},
    {"link", SOURCE_DIR "/link/main.cpp", SOURCE_DIR "/man/mklnk.1"},
};

TEST(Messages, EachStandsWithItsCodeInTheManualPageAndInReadme) {
    for (const Program& p : kPrograms) {
        const Messages program = FromSource(p.source);
        ASSERT_GE(program.size(), 5u) << p.name << ": the messages were not found in " << p.source;
        ExpectSame(program, FromManualPage(p.page), std::string(p.page));
        ExpectSame(program, FromReadme(SOURCE_DIR "/README.md", p.name), std::string("README's ") + p.name + " table");
    }
}

}  // namespace
