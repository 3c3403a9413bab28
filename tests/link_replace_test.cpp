// link --replace as a user's shell runs it, over a table of links (the
// program's own of every kind, those that Wine's shell wrote, links made
// part by part with blocks of every kind, damaged ones) and a table of
// replacements: each link changed, in one run over all of them, prints
// as it printed before with OldString replaced in its target, icon file,
// working folder and arguments (as Windows compares paths), keeps every
// other byte the strict reader knows and the blocks that the manual says
// it keeps; a link in which nothing matches is not written at all. The
// Windows build under Wine runs the same table through the shell's link
// object (Wine 8.0's), which writes links of its own making.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/code_page_1252.h"
#include "support/lnk_builder.h"
#include "support/lnk_reader.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace {

std::string LinkExe() { return ToolPath("LINK_EXE", LINK_NATIVE_EXE); }

// The blocks that describe a link's target as it was found, which a new
// target drops, and the environment blocks, which it makes anew.
const uint32_t kTracker = 0xA0000003, kSpecialFolder = 0xA0000005, kKnownFolder = 0xA000000B,
               kVistaIdList = 0xA000000C, kTargetBlock = 0xA0000001, kIconBlock = 0xA0000007;

// A link of the table: its file's name (without .lnk) and bytes, and
// whether the Windows build under Wine leaves it as it is: it holds a
// relative path, which Wine 8.0's link object, loaded from a stream,
// takes for no target and saves again without its flag.
struct LinkCase {
    std::string name;
    std::string bytes;
    bool wineRefuses = false;
};

// The POSIX build's link of a parameter file.
std::string MadeLink(const TempDir& scratch, const std::string& params) {
    std::filesystem::remove_all(scratch / "made");
    std::filesystem::create_directories(scratch / "made");
    WriteFile(scratch / "params.txt", params);
    ToolOptions options;
    options.useRunner = false;
    const ToolResult r = RunTool(LINK_NATIVE_EXE, {"--folder", scratch / "made", scratch / "params.txt"}, options);
    EXPECT_EQ(r.code, 0) << params << r.out;
    for (const auto& entry : std::filesystem::directory_iterator(scratch / "made")) return ReadFile(entry.path());
    return "";
}

// A drive path's ID list as Windows lays it out: each file entry with a
// long name in its extension block of version 8.
std::string Items(const std::vector<std::string>& components) {
    std::string items = lnk::MyComputerItem() + lnk::VolumeItem("C:\\");
    for (size_t i = 0; i < components.size(); ++i)
        items += lnk::FileEntry(components[i], false, i + 1 < components.size(), 8, components[i]);
    return items;
}

std::vector<LinkCase> Links(const TempDir& scratch) {
    std::vector<LinkCase> links;
    // The program's own, of every kind of target.
    links.push_back({"Drive", MadeLink(scratch, "Drive\nC:\\Tools\\Old\\app.exe\nC:\\Tools\\Old\\app.ico\nC:\\Tools\\Old\n"
                                                 "Arguments=/data \"C:\\Tools\\Old\\data.txt\" /x\n"
                                                 "Description=The C:\\Tools\\Old app\nIconIndex=2\n"
                                                 "ShowCommand=maximized\nHotKey=Ctrl+Alt+T\nRunAsAdministrator=yes\n")});
    links.push_back({"Unc", MadeLink(scratch, "Unc\n\\\\srv\\old\\tools\\app.exe\n\\\\srv\\old\\tools\\app.ico\n"
                                              "\\\\srv\\old\nArguments=\\\\srv\\old\\data\n"),
                     true});
    links.push_back({"Device", MadeLink(scratch, "Device\n\\\\?\\C:\\Tools\\Old\\app.exe\n")});
    links.push_back({"Relative", MadeLink(scratch, "Relative\ntools\\old\\app.exe\n\ntools\\old\n"), true});
    links.push_back({"Variables", MadeLink(scratch, "Variables\n%ProgramFiles%\\Old\\app.exe\n%SystemRoot%\\Old\\app.ico\n"
                                                    "%USERPROFILE%\\Old\n"),
                     true});
    links.push_back({"Letters", MadeLink(scratch, "Lettres\nC:\\Donn\xC3\xA9" "es\\Old\\caf\xC3\xA9.exe\n\nC:\\Donn\xC3\xA9" "es\n")});
    links.push_back({"Folder", MadeLink(scratch, "Folder\nC:\\Tools\\Old\\\n")});
    links.push_back({"Empty", MadeLink(scratch, "Empty\n")});
    // Those that Wine's shell wrote.
    for (const char* name : {"Editor", "Letters", "Notes", "Rel", "Tools"})
        links.push_back({std::string("Wine") + name, ReadFile(std::string(FIXTURES_DIR) + "/wine-links/" + name + ".lnk")});

    // Made part by part: a drive path with a relative path beside it, a
    // header of times, a size and attributes, and a block of every kind.
    lnk::Link blocks;
    blocks.attributes = 0x20;
    blocks.creationTime = 0x01D9000011112222u;
    blocks.accessTime = 0x01D9000033334444u;
    blocks.writeTime = 0x01D9000055556666u;
    blocks.fileSize = 12345;
    blocks.iconIndex = -3;
    blocks.hotKey = 0x0654;
    blocks.items = Items({"Tools", "Old", "app.exe"});
    blocks.linkInfo = lnk::LocalLinkInfo("C:\\Tools\\Old\\app.exe");
    blocks.name = lnk::Text("Old tools");
    blocks.relativePath = lnk::Text("..\\Old\\app.exe");
    blocks.workingDir = lnk::Text("C:\\Tools\\Old");
    blocks.arguments = lnk::Text("/x C:\\Tools\\Old\\x.txt");
    blocks.iconLocation = lnk::Text("C:\\Tools\\Old\\app.ico");
    blocks.extra = lnk::Block(0xA0000002, std::string(0xC4, '\x07')) + lnk::Block(0xA0000004, lnk::U32(1252)) +
                   lnk::Block(0xA0000006, std::string(0x30C, '\x01')) +
                   lnk::Block(kKnownFolder, std::string(16, '\x02') + lnk::U32(20)) +
                   lnk::Block(0xA0000009, lnk::U32(12) + std::string(8, '\x03') + lnk::U32(0)) +
                   lnk::Block(0xA0000008, std::string(0x80, '\x04')) + lnk::Block(kSpecialFolder, lnk::U32(38) + lnk::U32(20)) +
                   lnk::Block(kTracker, lnk::U32(0x58) + lnk::U32(0) + std::string(16, 'm') + std::string(64, '\x05')) +
                   lnk::Block(kVistaIdList, lnk::U16(static_cast<unsigned>(blocks.items.size() + 2)) + blocks.items + lnk::U16(0)) +
                   lnk::Block(0xA00000FF, "unknown!");
    links.push_back({"Blocks", blocks.Bytes(), true});

    // A target and an icon in their environment blocks, as Windows keeps
    // them, the expanded ID list and LinkInfo beside them.
    lnk::Link variables;
    variables.flags = 0x80 | 0x200 | 0x4000;
    variables.items = Items({"Program Files", "Old", "app.exe"});
    variables.linkInfo = lnk::LocalLinkInfo("C:\\Program Files\\Old\\app.exe");
    variables.iconLocation = lnk::Text("%SystemRoot%\\Old\\app.ico");
    std::string iconBlock = lnk::EnvironmentBlock("%SystemRoot%\\Old\\app.ico");
    iconBlock.replace(4, 4, lnk::U32(kIconBlock));
    variables.extra = lnk::EnvironmentBlock("%ProgramFiles%\\Old\\app.exe") + iconBlock +
                      lnk::Block(kTracker, lnk::U32(0x58) + lnk::U32(0) + std::string(80, '\x06'));
    links.push_back({"Expanded", variables.Bytes()});

    // Strings in the code page, as links of old writers hold them.
    lnk::Link ansi;
    ansi.flags = 0;
    ansi.linkInfo = lnk::LocalLinkInfo("C:\\Tools\\Old\\app.exe");
    ansi.name = lnk::Text("Caf\xE9", false);
    ansi.workingDir = lnk::Text("C:\\Tools\\Old", false);
    ansi.arguments = lnk::Text("/x C:\\Tools\\Old", false);
    links.push_back({"Ansi", ansi.Bytes()});

    // Damaged: no link, and a link cut short.
    links.push_back({"NoLink", "This is not a shell link, though its name ends with .lnk.\n"});
    links.push_back({"CutShort", blocks.Bytes().substr(0, 200)});
    return links;
}

// A replacement of the table: OldString, NewString.
struct ReplaceCase {
    const char* what;
    std::string oldText, newText;
};

const ReplaceCase kReplacements[] = {
    {"a folder in another case", "c:\\TOOLS\\old", "D:\\Apps\\New"},
    {"the server", "\\\\SRV\\old", "\\\\newsrv\\apps"},
    {"a word, many times in a string", "old", "new"},
    {"taken out", "\\old", ""},
    {"a letter of Latin-1 in another case", "donn\xC3\xA9" "es", "D\xC3\xA0ta"},
    {"a letter that code page 1252 lacks", "old", "\xCE\xA9"},
    {"only in descriptions", "Old tools", "New tools"},
    {"nowhere", "nowhere at all", "x"},
    {"a string for itself", "Tools", "Tools"},
};

// The upper case of a character as the tests' strings have it: ASCII and
// Latin-1 letters, the rest as they are.
uint32_t Upper(uint32_t c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 32;
    return c;
}

// A model of the replacing: in a text of UTF-8, each occurrence of `old`
// (its case aside), left to right, none overlapping, becomes `by`.
std::string Replaced(const std::string& text, const std::string& old, const std::string& by) {
    const std::vector<uint32_t> t = CodePoints(text), o = CodePoints(old);
    size_t byte = 0;
    std::vector<size_t> offsets;
    for (uint32_t c : t) {
        offsets.push_back(byte);
        byte += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    }
    offsets.push_back(byte);
    std::string out;
    for (size_t i = 0; i < t.size();) {
        bool match = i + o.size() <= t.size();
        for (size_t k = 0; match && k < o.size(); ++k) match = Upper(t[i + k]) == Upper(o[k]);
        if (match) {
            out += by;
            i += o.size();
        } else {
            out += text.substr(offsets[i], offsets[i + 1] - offsets[i]);
            ++i;
        }
    }
    return out;
}

// What --print gives for a link after the replacement, by the model: the
// target, the icon file, the working folder (lines 2 to 4) and the
// arguments changed, nothing else.
std::string PrintedAfter(const std::string& printed, const ReplaceCase& r) {
    std::istringstream lines(printed);
    std::string out;
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        const bool replaced = (number >= 2 && number <= 4) || line.rfind("Arguments=", 0) == 0;
        out += (replaced ? Replaced(line, r.oldText, r.newText) : line) + "\n";
    }
    return out;
}

// Text of code page 1252 in UTF-8.
std::string FromCp1252(const std::string& ansi) {
    std::string out;
    for (const char byte : ansi) {
        const unsigned char b = static_cast<unsigned char>(byte);
        const uint32_t c = b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : b;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// --print of a link in UTF-8: its line ends as LF, without its byte order
// mark, or from the ANSI code page where it has none (on POSIX ASCII, on
// Windows code page 1252 under Wine).
std::string Printed(const std::string& folder, const std::string& name, int* code = nullptr) {
    ToolOptions options;
    options.cwd = folder;
    const ToolResult r = RunTool(LinkExe(), {"--print", name + ".lnk"}, options);
    if (code != nullptr) *code = r.code;
    std::string text = r.out;
    if (text.rfind("\xEF\xBB\xBF", 0) == 0)
        text.erase(0, 3);
    else if (WindowsTool())
        text = FromCp1252(text);
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

// Whether code page 1252 holds every character of a text.
bool InCodePage(const std::string& utf8) { return FromCp1252(InCp1252(utf8)) == utf8; }

struct FileFacts {
    ino_t inode = 0;
    struct timespec modified = {};
};

FileFacts Facts(const std::string& path) {
    struct stat info;
    FileFacts facts;
    if (lstat(path.c_str(), &info) == 0) facts = {info.st_ino, info.st_mtim};
    return facts;
}

bool Same(const FileFacts& a, const FileFacts& b) {
    return a.inode == b.inode && a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec;
}

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// What the strict reader knows of a link's target, as one text.
std::string TargetParts(const LnkFile& l) {
    std::ostringstream out;
    out << (l.flags & 0x0300010B) << "|" << l.relativePath << "|" << l.variableTarget << "|" << l.localBasePath << "|"
        << l.localBasePathUnicode << "|" << l.netName << "|" << l.commonPathSuffix << "|" << l.driveType;
    for (const LnkItem& item : l.items) out << "|" << int(item.type) << ":" << item.name << ":" << item.longName;
    return out.str();
}

// The POSIX build: of every link changed, what the strict reader knows
// besides the strings replaced is as it was, and so are the blocks that
// are kept; those that describe an old target are gone with it.
void ExpectKept(const std::string& what, const LnkFile& before, const LnkFile& after, bool targetChanged,
                bool iconChanged) {
    EXPECT_EQ(after.error, "") << what;
    EXPECT_EQ(after.attributes, before.attributes) << what;
    EXPECT_EQ(after.creationTime, before.creationTime) << what;
    EXPECT_EQ(after.accessTime, before.accessTime) << what;
    EXPECT_EQ(after.writeTime, before.writeTime) << what;
    EXPECT_EQ(after.fileSize, before.fileSize) << what;
    EXPECT_EQ(after.iconIndex, before.iconIndex) << what;
    EXPECT_EQ(after.showCommand, before.showCommand) << what;
    EXPECT_EQ(after.hotKey, before.hotKey) << what;
    // A link of the code page's whose strings became UTF-16 says the same.
    const bool nowUnicode = (after.flags & 0x80) != 0 && (before.flags & 0x80) == 0;
    EXPECT_EQ(nowUnicode ? InCp1252(after.description) : after.description, before.description) << what;
    // The flags but those of the parts written anew.
    const uint32_t parts = 0x01 | 0x02 | 0x04 | 0x08 | 0x10 | 0x20 | 0x40 | 0x80 | 0x100 | 0x200 | 0x4000 | 0x100000 |
                           0x2000000;
    EXPECT_EQ(after.flags & ~parts, before.flags & ~parts) << what;
    if (!targetChanged) {
        EXPECT_EQ(TargetParts(after), TargetParts(before)) << what;
    }
    std::vector<uint32_t> expected;
    for (const LnkFile::Block& block : before.blocks) {
        const uint32_t s = block.signature;
        const bool describesTarget = s == kTracker || s == kSpecialFolder || s == kKnownFolder || s == kVistaIdList;
        if ((targetChanged && (describesTarget || s == kTargetBlock)) || (iconChanged && s == kIconBlock)) continue;
        expected.push_back(s);
        bool kept = false;
        for (const LnkFile::Block& now : after.blocks) kept = kept || (now.signature == s && now.bytes == block.bytes);
        EXPECT_TRUE(kept) << what << ": block " << std::hex << s << " not kept as it was";
    }
    for (const LnkFile::Block& now : after.blocks) {
        const uint32_t s = now.signature;
        const bool made = (targetChanged && s == kTargetBlock) || (iconChanged && s == kIconBlock);
        EXPECT_TRUE(made || std::count(expected.begin(), expected.end(), s) == 1)
            << what << ": block " << std::hex << s << " is there";
    }
}

std::vector<std::string> SortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// `work(i)` for each i below `count`, four at a time: the runs of the
// Windows build under Wine wait mostly for Wine's server.
template <typename Work>
void InParallel(size_t count, Work work) {
    std::vector<std::thread> threads;
    for (size_t first = 0; first < 4 && first < count; ++first)
        threads.emplace_back([&, first] {
            for (size_t i = first; i < count; i += 4) work(i);
        });
    for (std::thread& thread : threads) thread.join();
}

// The links of the table, and their --print before any replacement, made
// once for all the tests; each test has a folder of its own.
struct TableOfLinks {
    TempDir scratch;
    std::vector<LinkCase> links;
    std::map<std::string, std::string> printed;
    std::map<std::string, int> printedCode;
};

class LinkReplace : public testing::Test {
protected:
    static void SetUpTestSuite() {
        table_ = new TableOfLinks;
        table_->links = Links(table_->scratch);
        const std::string folder = table_->scratch / "links";
        std::filesystem::create_directories(folder);
        for (const LinkCase& link : table_->links) {
            WriteFile(folder + "/" + link.name + ".lnk", link.bytes);
            table_->printed[link.name];
            table_->printedCode[link.name];
        }
        InParallel(table_->links.size(), [&](size_t i) {
            const std::string& name = table_->links[i].name;
            table_->printed.at(name) = Printed(folder, name, &table_->printedCode.at(name));
        });
    }
    static void TearDownTestSuite() {
        delete table_;
        table_ = nullptr;
    }

    static TableOfLinks* table_;
    TempDir dir_;
    const std::vector<LinkCase>& links_ = table_->links;
    std::map<std::string, std::string>& printed_ = table_->printed;
    std::map<std::string, int>& printedCode_ = table_->printedCode;
};
TableOfLinks* LinkReplace::table_ = nullptr;

TEST_F(LinkReplace, EachLinkOfTheTableByEachReplacement) {
    InParallel(sizeof kReplacements / sizeof kReplacements[0], [&](size_t i) {
        const ReplaceCase& r = kReplacements[i];
        const std::string folder = dir_ / r.what;
        std::filesystem::create_directories(folder);
        std::vector<std::string> args = {"--replace", r.oldText, r.newText};
        std::map<std::string, FileFacts> facts;
        for (const LinkCase& link : links_) {
            WriteFile(folder + "/" + link.name + ".lnk", link.bytes);
            facts[link.name] = Facts(folder + "/" + link.name + ".lnk");
            args.push_back(link.name + ".lnk");
        }
        const std::vector<std::string> names = Names(folder);
        ToolOptions options;
        options.cwd = folder;
        const ToolResult run = RunTool(LinkExe(), args, options);

        std::string out;
        int code = 0;
        for (const LinkCase& link : links_) {
            const std::string what = std::string(r.what) + ", " + link.name;
            const std::string path = folder + "/" + link.name + ".lnk";
            const std::string now = ReadFile(path);
            if (printedCode_.at(link.name) != 0) {
                // No link: code 5, and left as it is.
                EXPECT_EQ(now, link.bytes) << what;
                out += "Not a shell link: \"" + link.name + ".lnk\"." + Eol();
                code = 5;
                continue;
            }
            const std::string expected = PrintedAfter(printed_.at(link.name), r);
            const bool matches = expected != printed_.at(link.name);
            // Wine's object keeps a target in the code page alone, '?' for
            // what it cannot hold.
            const std::string newTarget = expected.substr(expected.find('\n') + 1);
            const bool wineRefuses =
                link.wineRefuses || !InCodePage(newTarget.substr(0, newTarget.find('\n')));
            if (!matches || (WindowsTool() && wineRefuses)) {
                // Not written at all: the same file, of the same time.
                EXPECT_EQ(now, link.bytes) << what;
                EXPECT_TRUE(Same(Facts(path), facts[link.name])) << what << ": written again";
                if (matches) {
                    out += "I can't change \"" + link.name + ".lnk\": the link object would not keep it whole." + Eol();
                    code = 5;
                }
                continue;
            }
            out += "Changed \"" + link.name + ".lnk\"." + Eol();
            EXPECT_EQ(Printed(folder, link.name), expected) << what;
            if (WindowsTool()) continue;
            const LnkFile before = ReadLnk(link.bytes), after = ReadLnk(now);
            std::istringstream a(printed_.at(link.name)), b(expected);
            std::string line1, line2;
            bool targetChanged = false, iconChanged = false;
            for (int n = 1; std::getline(a, line1) && std::getline(b, line2); ++n) {
                if (n == 2) targetChanged = line1 != line2;
                if (n == 3) iconChanged = line1 != line2;
            }
            ExpectKept(what, before, after, targetChanged, iconChanged);
        }
        // In the order of the run: the refusals as each link is read, the
        // links changed as each takes its link's place.
        EXPECT_EQ(SortedLines(run.out), SortedLines(out)) << r.what << ": " << run.out;
        EXPECT_EQ(run.code, code) << r.what;
        EXPECT_EQ(Names(folder), names) << r.what << ": a file left beside the links";
    });
}

// What is not changed in place, with its code and its message; the link
// is left as it was, with nothing beside it, and the links after it are
// still changed. The message about the link that standard output goes
// to goes to standard error.
TEST_F(LinkReplace, Refusals) {
    const std::string drive = links_[0].bytes;
    const std::string folder = dir_ / "refused";
    std::filesystem::create_directories(folder);
    ToolOptions options;
    options.cwd = folder;
    const auto refused = [](const std::string& name, const std::string& why) {
        return "I can't change \"" + name + "\" in place: " + why + ".";
    };
    struct Case {
        std::string name;
        int code;
        std::string message;
    };
    std::vector<Case> cases = {{"missing.lnk", 2, "I can't open input file: \"missing.lnk\"."},
                               {".", 2, "I can't open input file: \".\"."}};
    if (!WindowsTool()) {
        WriteFile(folder + "/file.lnk", drive);
        std::filesystem::create_symlink("file.lnk", folder + "/symlink.lnk");
        std::filesystem::create_hard_link(folder + "/file.lnk", folder + "/second.lnk");
        ASSERT_EQ(mkfifo((folder + "/fifo.lnk").c_str(), 0644), 0);
        cases.push_back({"symlink.lnk", 3, refused("symlink.lnk", "it is a symbolic link")});
        cases.push_back({"second.lnk", 3, refused("second.lnk", "it has more than one name")});
        cases.push_back({"fifo.lnk", 3, refused("fifo.lnk", "it is not a regular file")});
    } else {
        for (const char* attribute : {"r", "h", "s"}) {
            const std::string name = std::string(attribute) + ".lnk";
            WriteFile(folder + "/" + name, drive);
            ASSERT_EQ(RunTool("attrib", {std::string("+") + attribute, name}, options).code, 0);
            cases.push_back({name, 3, refused(name, *attribute == 'r' ? "it may not be written" : "it is hidden or a system file")});
        }
    }
    WriteFile(folder + "/changed.lnk", drive);
    std::vector<std::string> args = {"--replace", "old", "new"};
    std::string out;
    for (const Case& c : cases) {
        args.push_back(c.name);
        out += c.message + Eol();
    }
    args.push_back("changed.lnk");
    out += "Changed \"changed.lnk\"." + Eol();
    const std::vector<std::string> names = Names(folder);
    const ToolResult r = RunTool(LinkExe(), args, options);
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(Names(folder), names) << "a file left beside them";
    EXPECT_NE(ReadFile(folder + "/changed.lnk"), drive);
    for (const Case& c : cases) {
        if (c.code == 3 && c.name != "fifo.lnk") {
            EXPECT_EQ(ReadFile(folder + "/" + c.name), drive) << c.name;
        }
    }
    if (WindowsTool())
        for (const char* attribute : {"r", "h", "s"})
            RunTool("attrib", {std::string("-") + attribute, std::string(attribute) + ".lnk"}, options);

    // Standard output appended to the link: it is not opened, and its
    // message goes to standard error.
    WriteFile(folder + "/out.lnk", drive);
    options.stdoutFile = folder + "/out.lnk";
    options.appendStdout = true;
    options.stderrFile = dir_ / "err";
    EXPECT_EQ(RunTool(LinkExe(), {"--replace", "old", "new", "out.lnk"}, options).code, 2);
    EXPECT_EQ(ReadFile(folder + "/out.lnk"), drive);
    EXPECT_NE(ReadFile(dir_ / "err").find("I can't open input file: \"out.lnk\"."), std::string::npos) << ReadFile(dir_ / "err");

    // Where permissions apply (as root, run as nobody): a link that the
    // user may not write.
    if (WindowsTool() || geteuid() != 0) return;
    const std::string exe = RunnableByNobody(LinkExe(), dir_.str());
    if (exe.empty()) return;
    WriteFile(folder + "/mine.lnk", drive);
    std::filesystem::permissions(folder + "/mine.lnk", std::filesystem::perms(0644));
    ToolOptions nobody;
    nobody.asNobody = true;
    nobody.cwd = folder;
    const ToolResult mine = RunTool(exe, {"--replace", "old", "new", "mine.lnk"}, nobody);
    EXPECT_EQ(mine.code, 3);
    EXPECT_EQ(mine.out, Lines({refused("mine.lnk", "it may not be written")}));
    EXPECT_EQ(ReadFile(folder + "/mine.lnk"), drive);
}

// What a run does not change: a string longer than a line takes where
// OldString is not in it (the others still change), a link named again
// (changed, then found changed), an empty file (no link).
TEST_F(LinkReplace, WhatItLeavesAlone) {
    const std::string folder = dir_ / "alone";
    std::filesystem::create_directories(folder);
    lnk::Link longArguments;
    longArguments.linkInfo = lnk::LocalLinkInfo("C:\\Tools\\Old\\app.exe");
    longArguments.arguments = lnk::Text(std::string(2000, 'b'));
    WriteFile(folder + "/long.lnk", longArguments.Bytes());
    WriteFile(folder + "/empty.lnk", "");
    ToolOptions options;
    options.cwd = folder;
    const ToolResult nowhere = RunTool(LinkExe(), {"--replace", "nowhere", "x", "long.lnk"}, options);
    EXPECT_EQ(nowhere.code, 0) << nowhere.out;
    EXPECT_EQ(nowhere.out, "");
    EXPECT_EQ(ReadFile(folder + "/long.lnk"), longArguments.Bytes());

    const ToolResult r = RunTool(LinkExe(), {"--replace", "old", "New", "long.lnk", "./long.lnk", "empty.lnk"}, options);
    EXPECT_EQ(r.code, 5) << r.out;
    EXPECT_EQ(r.out, Lines({"Changed \"long.lnk\".", "Not a shell link: \"empty.lnk\"."}));
    const LnkFile after = ReadLnk(ReadFile(folder + "/long.lnk"));
    EXPECT_EQ(LnkTarget(after), "C:\\Tools\\New\\app.exe");
    EXPECT_EQ(after.arguments, std::string(2000, 'b'));
    EXPECT_EQ(ReadFile(folder + "/empty.lnk"), "");
    EXPECT_EQ(Names(folder), std::vector<std::string>({"empty.lnk", "long.lnk"}));
}

// Ended by SIGTERM at any moment of a run over many links, the program
// leaves each link whole, old or new, and nothing beside them.
TEST_F(LinkReplace, EndedAtAnyMomentEachLinkIsOldOrNew) {
    if (WindowsTool() || EmulatedTool()) GTEST_SKIP() << "signals of the POSIX build, run by the host's timeout";
    const std::string drive = links_[0].bytes;
    const std::string folder = dir_ / "many";
    const int count = 300;
    std::vector<std::string> args = {"-s", "TERM", "", LinkExe(), "--quiet", "--replace", "old", "new"};
    const auto make = [&] {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        for (int i = 0; i < count; ++i) WriteFile(folder + "/" + std::to_string(i) + ".lnk", drive);
    };
    for (int i = 0; i < count; ++i) args.push_back(std::to_string(i) + ".lnk");
    ToolOptions options;
    options.cwd = folder;
    options.useRunner = false;
    make();
    const auto start = std::chrono::steady_clock::now();
    args[2] = "60";
    ASSERT_EQ(RunTool("timeout", args, options).code, 0);
    const double whole = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string changed = ReadFile(folder + "/0.lnk");
    ASSERT_NE(changed, drive);
    const std::vector<std::string> names = Names(folder);
    std::mt19937 random(43);
    int ended = 0;
    for (int trial = 0; trial < 12; ++trial) {
        make();
        args[2] = std::to_string(std::uniform_real_distribution<double>(0.0, whole)(random));
        const ToolResult r = RunTool("timeout", args, options);
        ended += r.code == 124;
        int old = 0, now = 0;
        for (int i = 0; i < count; ++i) {
            const std::string bytes = ReadFile(folder + "/" + std::to_string(i) + ".lnk");
            old += bytes == drive;
            now += bytes == changed;
        }
        EXPECT_EQ(old + now, count) << "ended after " << args[2] << " s: a link neither old nor new";
        EXPECT_EQ(Names(folder), names) << "ended after " << args[2] << " s: a file left beside the links";
    }
    std::cout << ended << " of 12 runs ended by SIGTERM, a run taking " << whole << " s\n";
}

// On Windows the program expands * and ? in the names of the links (cmd
// does not): the links of a folder, in name order, but no folder and no
// file that the pattern does not match; a pattern that matches nothing
// is a name that cannot be opened. Never in OldString or NewString.
TEST_F(LinkReplace, PatternsOnWindows) {
    if (!WindowsTool()) GTEST_SKIP() << "the Windows build only: POSIX shells expand patterns";
    const std::string folder = dir_ / "patterns";
    std::filesystem::create_directories(folder + "/sub.lnk");
    for (const char* name : {"b.lnk", "a.lnk", "c.txt"}) WriteFile(folder + "/" + name, links_[0].bytes);
    ToolOptions options;
    options.cwd = folder;
    const ToolResult r = RunTool(LinkExe(), {"--replace", "old", "new", "*.lnk", "none*.lnk"}, options);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, Lines({"Changed \"a.lnk\".", "Changed \"b.lnk\".", "I can't open input file: \"none*.lnk\"."}));
    EXPECT_EQ(ReadFile(folder + "/c.txt"), links_[0].bytes);
    const std::string printed = Printed(folder, "a"), expected = PrintedAfter(printed_["Drive"], {"", "old", "new"});
    EXPECT_EQ(printed.substr(printed.find('\n')), expected.substr(expected.find('\n')));
    // OldString and NewString are taken as they are: a pattern there
    // matches only itself.
    const std::string a = ReadFile(folder + "/a.lnk");
    const ToolResult strings = RunTool(LinkExe(), {"--replace", "*.lnk", "?", "a.lnk"}, options);
    EXPECT_EQ(strings.code, 0);
    EXPECT_EQ(strings.out, "");
    EXPECT_EQ(ReadFile(folder + "/a.lnk"), a);
}

}  // namespace
