// The POSIX stand-in for the shell: the .lnk encoding, the code-page
// conversions, the desktop lookup and the link object's Save.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "codepage.h"
#include "shell_api.h"
#include "shell_link_file.h"
#include "shell_link_reader.h"
#include "shortcut.h"
#include "support/shortcut_params.h"
#include "support/code_page_1252.h"
#include "support/lnk_builder.h"
#include "support/lnk_reader.h"
#include "support/temp_dir.h"

namespace {

LnkFile Encode(const ShellLinkFields& fields) {
    const std::vector<unsigned char> bytes = EncodeShellLink(fields);
    LnkFile link = ReadLnk(std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(link.error, "");
    return link;
}

ShellLinkFields Fields(const std::string& target) {
    ShellLinkFields f;
    f.target = target;
    f.description = "Desc";
    f.workingDirectory = "C:\\Work";
    f.iconLocation = "C:\\icons\\app.ico";
    return f;
}

std::vector<std::string> ItemNames(const LnkFile& link) {
    std::vector<std::string> names;
    for (const LnkItem& item : link.items) names.push_back(item.name);
    return names;
}

TEST(ShellLinkFile, DrivePathHasAnIdListAndALinkInfo) {
    const LnkFile link = Encode(Fields("C:\\Program Files\\App\\app.exe"));
    EXPECT_EQ(link.flags, 0x01u | 0x02 | 0x04 | 0x10 | 0x40 | 0x80);
    EXPECT_EQ(link.showCommand, 1u);
    ASSERT_EQ(link.items.size(), 5u);
    EXPECT_EQ(link.items[0].type, 0x1F);  // My Computer
    EXPECT_EQ(link.items[1].type, 0x2F);  // the volume
    EXPECT_EQ(ItemNames(link), (std::vector<std::string>{"", "", "Program Files", "App", "app.exe"}));
    EXPECT_EQ(link.items[2].type, 0x31);
    EXPECT_EQ(link.items[4].type, 0x32);
    // Each file entry has the extension block of Windows XP and later,
    // with its long name.
    for (size_t i = 2; i < link.items.size(); ++i) {
        EXPECT_EQ(link.items[i].extensionVersion, 3) << i;
        EXPECT_EQ(link.items[i].longName, link.items[i].name) << i;
    }
    EXPECT_EQ(link.linkInfoHeaderSize, 0x1Cu);
    EXPECT_EQ(link.linkInfoFlags, 0x1u);
    EXPECT_EQ(link.driveType, 3u);
    EXPECT_EQ(link.localBasePath, "C:\\Program Files\\App\\app.exe");
    EXPECT_EQ(link.commonPathSuffix, "");
    EXPECT_EQ(link.description, "Desc");
    EXPECT_EQ(link.workingDirectory, "C:\\Work");
    EXPECT_EQ(link.iconLocation, "C:\\icons\\app.ico");
    EXPECT_EQ(link.relativePath, "");
}

// The path as Windows normalises it: no ".", ".." with the component
// before it (never the root), one separator for a run of them; a target
// that ends with a separator is a folder, with its attribute.
TEST(ShellLinkFile, ShapesOfDrivePaths) {
    struct {
        std::string target, localPath;
        std::vector<std::string> names;
        uint8_t lastType;
    } cases[] = {
        {"C:\\", "C:\\", {"", ""}, 0x2F},
        {"d:\\Tools\\", "D:\\Tools\\", {"", "", "Tools"}, 0x31},  // a folder
        {"C:/Tools/app.exe", "C:\\Tools\\app.exe", {"", "", "Tools", "app.exe"}, 0x32},
        {"C:\\a\\\\b", "C:\\a\\b", {"", "", "a", "b"}, 0x32},
        {"C:\\ab", "C:\\ab", {"", "", "ab"}, 0x32},  // a name of even length gets a pad byte
        {"C:\\a\\..\\b", "C:\\b", {"", "", "b"}, 0x32},
        {"C:\\a\\.\\b\\.\\", "C:\\a\\b\\", {"", "", "a", "b"}, 0x31},
        {"C:\\..\\..\\x.exe", "C:\\x.exe", {"", "", "x.exe"}, 0x32},
        {"C:\\Tools\\..", "C:\\", {"", ""}, 0x2F},
        {"C:\\Tools\\.", "C:\\Tools", {"", "", "Tools"}, 0x32},
        {"C:\\a\\b\\..\\..\\", "C:\\", {"", ""}, 0x2F},
        {"C:\\...\\.x", "C:\\...\\.x", {"", "", "...", ".x"}, 0x32},
    };
    for (const auto& c : cases) {
        const LnkFile link = Encode(Fields(c.target));
        EXPECT_EQ(link.localBasePath, c.localPath) << c.target;
        EXPECT_EQ(ItemNames(link), c.names) << c.target;
        EXPECT_EQ(link.items.back().type, c.lastType) << c.target;
        const char last = c.target.back();
        EXPECT_EQ(link.attributes, last == '\\' || last == '/' ? 0x10u : 0u) << c.target;
    }
}

// A UNC path is a network path as Windows writes one: the share as the
// NetName, of the LanMan provider, the rest as the suffix, and no local
// path, the whole path in an environment block with HasExpString; no
// IDList, whose network items are not known well enough to write; and the
// path as the relative path too, which Wine's loader reads.
TEST(ShellLinkFile, UncPathIsTheShareAndASuffix) {
    struct {
        std::string target, netName, suffix, path;
    } cases[] = {
        {"\\\\srv\\pub\\tools\\app.exe", "\\\\srv\\pub", "tools\\app.exe", "\\\\srv\\pub\\tools\\app.exe"},
        {"\\\\srv\\pub", "\\\\srv\\pub", "", "\\\\srv\\pub"},
        {"\\\\srv\\pub\\", "\\\\srv\\pub", "", "\\\\srv\\pub\\"},
        {"//srv/pub/a.exe", "\\\\srv\\pub", "a.exe", "\\\\srv\\pub\\a.exe"},
        {"\\\\srv\\pub \\", "\\\\srv\\pub ", "", "\\\\srv\\pub \\"},
        {"\\\\srv\\pub\\a\\..\\..\\.\\b\\\\c", "\\\\srv\\pub", "b\\c", "\\\\srv\\pub\\b\\c"},
    };
    for (const auto& c : cases) {
        const LnkFile link = Encode(Fields(c.target));
        EXPECT_EQ(link.flags & 0x20B, 0x20Au) << c.target;  // a LinkInfo, the block, the relative path
        EXPECT_EQ(link.variableTarget, c.path) << c.target;
        EXPECT_EQ(link.relativePath, c.path) << c.target;
        EXPECT_EQ(link.linkInfoHeaderSize, 0x1Cu) << c.target;
        EXPECT_EQ(link.linkInfoFlags, 0x2u) << c.target;
        EXPECT_EQ(link.localBasePath, "") << c.target;
        EXPECT_EQ(link.networkFlags, 0x2u) << c.target;  // ValidNetType
        EXPECT_EQ(link.networkProviderType, 0x00020000u) << c.target;
        EXPECT_EQ(link.netName, c.netName);
        EXPECT_EQ(link.commonPathSuffix, c.suffix);
    }
    EXPECT_EQ(LnkTarget(Encode(Fields("\\\\srv\\pub\\tools\\app.exe"))), "\\\\srv\\pub\\tools\\app.exe");
}

// \\?\ and \\.\ paths are not network paths: the shell writes them as a
// local path on a volume of no root directory, and no IDList.
TEST(ShellLinkFile, DevicePathsAreLocalPathsOnNoRootDirectory) {
    for (const std::string target : {"\\\\?\\C:\\x.exe", "\\\\?\\UNC\\srv\\pub\\app.exe",
                                     "\\\\.\\pipe\\name", "\\\\.\\C:\\x.exe", "\\\\?\\"}) {
        const LnkFile link = Encode(Fields(target));
        EXPECT_EQ(link.flags & 0x0B, 0x02u) << target;  // a LinkInfo only
        EXPECT_EQ(link.linkInfoFlags, 0x1u) << target;
        EXPECT_EQ(link.driveType, 1u) << target;
        EXPECT_EQ(link.localBasePath, target);
        EXPECT_EQ(link.netName, "");
    }
    EXPECT_EQ(Encode(Fields("//?/C:/x.exe")).localBasePath, "\\\\?\\C:\\x.exe");
}

TEST(ShellLinkFile, OtherTargetsAreARelativePath) {
    for (const std::string target : {"bin\\tool.exe", "tool", "\\\\srv", "\\\\srv\\", "C:rel",
                                     "/usr/bin/x", "\\Windows\\x.exe"}) {
        const LnkFile link = Encode(Fields(target));
        EXPECT_EQ(link.flags & 0x0B, 0x08u) << target;
        EXPECT_EQ(link.relativePath, target);
        EXPECT_EQ(LnkTarget(link), target);
    }
}

TEST(ShellLinkFile, EmptyFieldsAreLeftOutWithTheirFlags) {
    ShellLinkFields empty;
    const std::vector<unsigned char> bytes = EncodeShellLink(empty);
    EXPECT_EQ(bytes.size(), 0x4Cu + 4);  // the header and the terminal block
    const LnkFile link = Encode(empty);
    EXPECT_EQ(link.flags, 0x80u);
}

TEST(ShellLinkFile, StringCountsHoldNoTerminator) {
    ShellLinkFields f;
    f.description = "abc";
    const std::vector<unsigned char> bytes = EncodeShellLink(f);
    ASSERT_EQ(bytes.size(), 0x4Cu + 2 + 6 + 4);
    EXPECT_EQ(bytes[0x4C], 3);
    EXPECT_EQ(bytes[0x4D], 0);
}

// What the link object takes of the strings Windows reads at most 260
// characters of, 259 UTF-16 units, is read back as written by Windows'
// rule (the strict reader's): a description, a working folder, a relative
// target, a UNC target's relative path.
TEST(ShellLinkFile, LongestStringsReadAsWritten) {
    const std::string units259 = std::string(255, 'x') + "\U0001F600\u00E9\u00E9";
    for (const std::string& target : {units259, "\\\\srv\\pub\\" + std::string(247, 'u') + "\U0001F600"}) {
        ShellLinkFields f;
        f.target = target;
        f.description = units259;
        f.workingDirectory = units259;
        f.arguments = std::string(1023, 'a');
        const LnkFile link = Encode(f);
        EXPECT_EQ(link.description, units259);
        EXPECT_EQ(link.workingDirectory, units259);
        EXPECT_EQ(link.relativePath, target);
        EXPECT_EQ(link.arguments, f.arguments);
    }
}

TEST(ShellLinkFile, IconIndexIsKept) {
    ShellLinkFields f = Fields("C:\\x.exe");
    f.iconIndex = -3;
    EXPECT_EQ(Encode(f).iconIndex, -3);
}

// Non-ASCII names: Unicode copies in the LinkInfo, Unicode file items, and
// a Windows-1252 ANSI copy with '?' for what it cannot hold.
TEST(ShellLinkFile, NonAsciiPaths) {
    const LnkFile link = Encode(Fields("C:\\Données\\Ωmega €.exe"));
    EXPECT_EQ(link.linkInfoHeaderSize, 0x24u);
    EXPECT_EQ(link.localBasePath, "C:\\Donn\xE9" "es\\?mega \x80.exe");
    EXPECT_EQ(link.localBasePathUnicode, "C:\\Données\\Ωmega €.exe");
    EXPECT_EQ(LnkTarget(link), "C:\\Données\\Ωmega €.exe");
    ASSERT_EQ(link.items.size(), 4u);
    EXPECT_EQ(link.items[2].type, 0x35);
    EXPECT_EQ(link.items[2].name, "Données");
    EXPECT_EQ(link.items[3].type, 0x36);
    EXPECT_EQ(link.items[3].name, "Ωmega €.exe");
    EXPECT_EQ(link.items[3].longName, "Ωmega €.exe");

    ShellLinkFields f;
    f.target = "\\\\srv\\pübl\\é";
    f.description = "Ünï 😀";
    const LnkFile unc = Encode(f);
    EXPECT_EQ(unc.linkInfoHeaderSize, 0x24u);
    EXPECT_EQ(unc.netName, "\\\\srv\\p\xFC" "bl");
    EXPECT_EQ(unc.netNameUnicode, "\\\\srv\\pübl");
    EXPECT_EQ(unc.commonPathSuffix, "\xE9");
    EXPECT_EQ(unc.commonPathSuffixUnicode, "é");
    EXPECT_EQ(LnkTarget(unc), "\\\\srv\\pübl\\é");
    EXPECT_EQ(unc.description, "Ünï 😀");
}

// A drive path that names a variable is the machine's that opens the link
// too: no IDList and no LinkInfo, which would name the variable's text.
TEST(ShellLinkFile, DrivePathWithAVariable) {
    const LnkFile link = Encode(Fields("C:\\%D%\\a.exe"));
    EXPECT_EQ(link.flags & 0x20Bu, 0x208u);
    EXPECT_EQ(link.variableTarget, "C:\\%D%\\a.exe");
}

// A variable target goes into its block whole, with its NUL, in both
// copies: 259 UTF-16 units fit, though their ANSI copy is shorter.
TEST(ShellLinkFile, VariableTargetThatFillsTheBlock) {
    ShellLinkFields f;
    f.target = "%" + std::string(255, 'V') + "%\U0001F600";  // 259 units
    EXPECT_EQ(Encode(f).variableTarget, f.target);
}

TEST(ShellLinkFile, InvalidUtf8BecomesReplacementCharacters) {
    ShellLinkFields f;
    f.description = "a\xFF" "b\xC3";
    f.target = "C:\\\xE9t\xE9";
    const LnkFile link = Encode(f);
    EXPECT_EQ(link.description, "a\uFFFD" "b\uFFFD");
    EXPECT_EQ(link.localBasePathUnicode, "C:\\\uFFFDt\uFFFD");
    EXPECT_EQ(link.localBasePath, "C:\\?t?");
}

// The reader of the link object's Load: every link the tests keep reads
// as the tests' own strict reader reads it; every copy of one cut short
// or with a bit flipped reads without a byte outside it (which the asan
// lane checks) and gives strings that fit a link's.
std::vector<std::string> KeptLinks() {
    std::vector<std::string> links;
    for (const char* folder : {FIXTURES_DIR "/links", FIXTURES_DIR "/wine-links"})
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == ".lnk") links.push_back(entry.path());
    return links;
}

TEST(ShellLinkReader, ReadsTheLinksKeptAsTheStrictReaderDoes) {
    const std::vector<std::string> links = KeptLinks();
    ASSERT_GE(links.size(), 15u);
    for (const std::string& path : links) {
        const std::string bytes = ReadFile(path);
        const LnkFile strict = ReadLnk(bytes);
        ASSERT_EQ(strict.error, "") << path;
        ShellLinkContents read;
        ASSERT_TRUE(DecodeShellLink(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &read)) << path;
        // The strict reader gives a name of the code page as its bytes.
        const std::string target = strict.variableTarget.empty() ? LnkTarget(strict) : strict.relativePath;
        EXPECT_TRUE(read.fields.target == target || InCp1252(read.fields.target) == target)
            << path << ": " << read.fields.target << " for " << target;
        EXPECT_EQ(read.targetBlock, strict.variableTarget) << path;
        EXPECT_EQ(read.fields.description, strict.description) << path;
        EXPECT_EQ(read.fields.workingDirectory, strict.workingDirectory) << path;
        EXPECT_EQ(read.fields.arguments, strict.arguments) << path;
        EXPECT_EQ(read.fields.iconLocation, strict.iconLocation) << path;
        EXPECT_EQ(read.fields.iconIndex, strict.iconIndex) << path;
        EXPECT_EQ(read.fields.hotKey, strict.hotKey) << path;
        EXPECT_EQ(read.flags, strict.flags) << path;
    }
}

// Links in the shapes Windows writes, and damaged ones, read as Windows
// reads them: the target in the link object's order (the ID list where it
// names a drive's path, each file entry by its long name; the LinkInfo,
// its Unicode path first, none with ForceNoLinkInfo; the relative path),
// the description, the relative path and the working folder at most 260
// characters each, the 260th their end, and the rest read from there on.
TEST(ShellLinkReader, ReadsAsWindowsReads) {
    using namespace lnk;
    const std::string kNetwork("\x0D\x1A\x2C\xF0\x21\xBE\x50\x43\x88\xB0\x73\x67\xFC\x96\xEF\x3C", 16);
    struct Case {
        const char* what;
        Link link;
        std::string target, description, workingDir, arguments, block;
    };
    std::vector<Case> cases;
    auto add = [&cases](const char* what, const Link& link, const std::string& target) {
        cases.push_back({what, link, target, "", "", "", ""});
        return &cases.back();
    };
    {
        // Written on a machine of code page 936: the LinkInfo's path in
        // its bytes alone, the ID list's names in Unicode too.
        Link link;
        link.items = MyComputerItem() + VolumeItem("C:\\") + FileEntry("Youdao", false, true, 8, "Youdao") +
                     FileEntry("\xB2\xA5\xB7\xC5\xC6\xF7.exe", false, false, 8, "播放器.exe");
        link.linkInfo = LocalLinkInfo("C:\\Youdao\\\xB2\xA5\xB7\xC5\xC6\xF7.exe");
        add("code page 936", link, "C:\\Youdao\\播放器.exe");
        link.flags |= 0x100;  // ForceNoLinkInfo
        add("code page 936, no LinkInfo", link, "C:\\Youdao\\播放器.exe");
    }
    {
        Link link;
        link.items = MyComputerItem() + VolumeItem("Z:\\") + FileEntry("Docs", false, true, 9, "Docs") +
                     FileEntry("A~1.TXT", false, false, 9, "a long name.txt");
        link.linkInfo = NetworkLinkInfo("\\\\server\\share", "Z:", "Docs\\a long name.txt");
        add("a mapped drive", link, "Z:\\Docs\\a long name.txt");
        link.items.clear();
        add("a mapped drive's LinkInfo alone", link, "\\\\server\\share\\Docs\\a long name.txt");
    }
    {
        Link link;
        link.attributes = 0x10;
        link.items = MyComputerItem() + VolumeItem("C:\\") + FileEntry("Tools", false, true, 8, "Tools");
        link.linkInfo = LocalLinkInfo("C:\\Tools");
        add("a folder", link, "C:\\Tools");
    }
    {
        Link link;
        link.linkInfo = LocalLinkInfo("C:\\a.exe");
        link.relativePath = Text("b.exe");
        add("a LinkInfo and a relative path", link, "C:\\a.exe");
        link.flags |= 0x100;
        add("ForceNoLinkInfo", link, "b.exe");
        link.flags &= ~0x100u;
        link.items = OtherItem(0x1F, "\x58" + kNetwork) + OtherItem(0xC3, "\x01\xC1\\\\srv\\pub");
        add("an ID list of no drive", link, "C:\\a.exe");
        link.linkInfo = LocalLinkInfo("C:\\?.exe", "C:\\é.exe");
        add("a LinkInfo's Unicode path", link, "C:\\é.exe");
    }
    {
        // A long name that ends where its block's last two bytes begin is
        // whole; one that runs into them is none, and the primary name
        // stands. A primary name of letters of one byte that are two in
        // UTF-8, and of both lengths, odd and even.
        const std::string names[] = {"APP~1.EXE", "APPL~1.EXE", "Caf\xE9.exe"};
        for (const std::string& primary : names) {
            for (const unsigned version : {3u, 8u, 9u}) {
                Link link;
                link.items = MyComputerItem() + VolumeItem("C:\\") + FileEntry(primary, false, false, version, "Application.exe");
                add("a long name after an ANSI primary name", link, "C:\\Application.exe");
                link.items = MyComputerItem() + VolumeItem("C:\\") +
                             FileEntry(primary, false, false, version, "Application.exe", 2);
                add("a long name that runs into its block's end", link,
                    "C:\\" + (primary == "Caf\xE9.exe" ? std::string("Café.exe") : primary));
            }
        }
        Link link;
        link.items = MyComputerItem() + VolumeItem("C:\\") + FileEntry(Utf16Le("Ünï.exe"), true, false, 3, "Ünïcode.exe");
        add("a long name after a Unicode primary name", link, "C:\\Ünïcode.exe");
    }
    {
        // A description that says 300 characters: Windows reads 260, the
        // 260th its end, then the working folder and the arguments from
        // inside it, and ends there; the format's reader sees others.
        const std::string inside = U16(4) + Utf16Le("C:\\w") + U16(9) + Utf16Le("/c calc.x") + U32(0);
        Link link;
        link.name.present = true;
        link.name.count = 300;
        link.name.data = Utf16Le(std::string(259, 'D') + "X") + inside;
        link.name.data.resize(600, 'P');
        link.workingDir = Text("C:\\Real");
        link.arguments = Text("file.pdf");
        Case* c = add("a description of 300", link, "");
        c->description = std::string(259, 'D');
        c->workingDir = "C:\\w";
        c->arguments = "/c calc.x";
        // Exactly 260: the 260th is its end, whatever it holds.
        link.name = Text(std::string(259, 'd') + "X");
        c = add("a description of 260", link, "");
        c->description = std::string(259, 'd');
        c->workingDir = "C:\\Real";
        c->arguments = "file.pdf";
        // In the code page, as many bytes.
        link.flags = 0;
        link.name = Text(std::string(259, 'd') + "X", false);
        link.workingDir = Text("C:\\Real", false);
        link.arguments = Text("file.pdf", false);
        c = add("a description of 260 in the code page", link, "");
        c->description = std::string(259, 'd');
        c->workingDir = "C:\\Real";
        c->arguments = "file.pdf";
        // The arguments are whole.
        link.flags = 0x80;
        link.name = Text("n");
        link.workingDir = Text(std::string(259, 'w'));
        link.arguments = Text(std::string(1500, 'a'));
        c = add("arguments of 1500", link, "");
        c->description = "n";
        c->workingDir = std::string(259, 'w');
        c->arguments = std::string(1500, 'a');
    }
    {
        Link link;
        link.flags |= 0x200;
        link.linkInfo = NetworkLinkInfo("\\\\srv\\pub", "", "x.exe");
        link.extra = EnvironmentBlock("\\\\srv\\pub\\x.exe");
        add("an environment block", link, "\\\\srv\\pub\\x.exe")->block = "\\\\srv\\pub\\x.exe";
        link.flags |= 0x100000;  // DisableLinkPathTracking
        add("an environment block to be ignored", link, "\\\\srv\\pub\\x.exe");
    }
    for (const Case& c : cases) {
        const std::string bytes = c.link.Bytes();
        ShellLinkContents read;
        ASSERT_TRUE(DecodeShellLink(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &read)) << c.what;
        EXPECT_EQ(read.fields.target, c.target) << c.what;
        EXPECT_EQ(read.fields.description, c.description) << c.what;
        EXPECT_EQ(read.fields.workingDirectory, c.workingDir) << c.what;
        EXPECT_EQ(read.fields.arguments, c.arguments) << c.what;
        EXPECT_EQ(read.targetBlock, c.block) << c.what;
        EXPECT_EQ(read.attributes, c.link.attributes) << c.what;
    }
}

TEST(ShellLinkReader, DamagedCopiesStayInsideTheirBytes) {
    size_t read = 0, copies = 0;
    for (const std::string& path : KeptLinks()) {
        const std::string bytes = ReadFile(path);
        std::vector<std::string> damaged;
        for (size_t size = 0; size < bytes.size(); ++size) damaged.push_back(bytes.substr(0, size));
        for (size_t bit = 0; bit < 8 * bytes.size(); ++bit) {
            std::string flipped = bytes;
            flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
            damaged.push_back(flipped);
        }
        for (const std::string& copy : damaged) {
            // Each in a block of its own size, so that a byte read past it
            // is outside any block.
            std::vector<unsigned char> exact(copy.begin(), copy.end());
            ShellLinkContents contents;
            if (!DecodeShellLink(exact.data(), exact.size(), &contents)) continue;
            ++read;
            for (const std::string* text : {&contents.fields.target, &contents.fields.description,
                                            &contents.fields.workingDirectory, &contents.fields.arguments,
                                            &contents.fields.iconLocation, &contents.targetBlock, &contents.iconBlock})
                EXPECT_LE(text->size(), 3 * copy.size()) << path;
        }
        copies += damaged.size();
    }
    EXPECT_GT(copies, 10000u);
    EXPECT_LT(read, copies) << "nothing was refused";
}

TEST(CodePage, MultiByteToWideChar) {
    WCHAR wide[8];
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "ab", -1, wide, 8), 3);  // with the NUL
    EXPECT_EQ(wide[0], u'a');
    EXPECT_EQ(wide[2], 0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "ab", 2, wide, 8), 2);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "\xC3\xA9\xF0\x9F\x98\x80", -1, nullptr, 0), 4);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "\xF0\x9F\x98\x80", -1, wide, 8), 3);
    EXPECT_EQ(wide[0], 0xD83D);
    EXPECT_EQ(wide[1], 0xDE00);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xE0\x80\x80", -1, wide, 8), 4);  // overlong
    EXPECT_EQ(wide[0], 0xDCE0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xED\xA0\x80", -1, wide, 8), 4);  // a surrogate
    EXPECT_EQ(wide[2], 0xDC80);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abcdefgh", -1, wide, 8), 0);  // does not fit
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "a", -1, wide, 8), 0);
}

// A path's bytes that are not UTF-8 travel as escapes, so that Save names
// the file exactly; strings inside the file still get U+FFFD.
TEST(CodePage, BytesThatAreNotUtf8AreEscaped) {
    WCHAR wide[8];
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, "a\xC1\xFF\xEF\xBF\xBD", -1, wide, 8), 5);
    EXPECT_EQ(std::u16string(wide, 4), (std::u16string{u'a', 0xDCC1, 0xDCFF, 0xFFFD}));
    EXPECT_EQ(Utf16ToUtf8(wide, kEscapeInvalid), "a\xC1\xFF\xEF\xBF\xBD");
    EXPECT_EQ(Utf16ToUtf8(wide), "a\uFFFD\uFFFD\uFFFD");
    // UTF-8 is the ANSI code page, and back again.
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a\xC1", -1, wide, 8), 3);
    EXPECT_EQ(wide[1], 0xDCC1);
    char narrow[8];
    for (const UINT codePage : {CP_ACP, CP_UTF8}) {
        ASSERT_EQ(WideCharToMultiByte(codePage, 0, u"a\xDCC1\xD800\u00E9", -1, narrow, 8, nullptr, nullptr), 8);
        EXPECT_STREQ(narrow, "a\xC1\xEF\xBF\xBD\xC3\xA9");
    }
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"abc", -1, narrow, 3, nullptr, nullptr), 0);  // no room for the NUL
}

TEST(CodePage, Windows1252) {
    EXPECT_EQ(Utf8ToWindows1252("aé€ŸΩ\xFF"), "a\xE9\x80\x9F??");
    // The bytes the code page leaves unassigned, as Windows converts them.
    EXPECT_EQ(Utf8ToWindows1252("\u0081\u008D\u008F\u0090\u009D\u0080\u009F"), "\x81\x8D\x8F\x90\x9D??");
    EXPECT_EQ(Utf16ToUtf8(u"é\xD800x"), "é\uFFFDx");
}

// The desktop lookup, with HOME and XDG_CONFIG_HOME set for each case.
class DesktopFolders : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
            const char* value = std::getenv(name);
            saved_.push_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
        setenv("HOME", home_.str().c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
    }
    void TearDown() override {
        const char* names[] = {"HOME", "XDG_CONFIG_HOME"};
        for (int i = 0; i < 2; ++i) {
            if (saved_[i])
                setenv(names[i], saved_[i]->c_str(), 1);
            else
                unsetenv(names[i]);
        }
    }
    HRESULT Lookup(int folder, std::string* path) {
        char buffer[MAX_PATH + 1] = "junk";
        const HRESULT result = SHGetFolderPathA(nullptr, folder, nullptr, SHGFP_TYPE_DEFAULT, buffer);
        *path = buffer;
        return result;
    }
    void UserDirs(const std::string& dir, const std::string& text) {
        std::filesystem::create_directories(dir);
        WriteFile(dir + "/user-dirs.dirs", text);
    }
    TempDir home_;
    std::vector<std::optional<std::string>> saved_;
};

TEST_F(DesktopFolders, NoSharedDesktop) {
    std::string path;
    EXPECT_TRUE(FAILED(Lookup(CSIDL_COMMON_DESKTOPDIRECTORY, &path)));
    EXPECT_EQ(path, "");
}

TEST_F(DesktopFolders, DesktopUnderHomeByDefault) {
    std::string path;
    EXPECT_EQ(Lookup(CSIDL_DESKTOPDIRECTORY, &path), S_FALSE);  // not there yet
    EXPECT_EQ(path, home_ / "Desktop");
    std::filesystem::create_directory(home_ / "Desktop");
    EXPECT_EQ(Lookup(CSIDL_DESKTOPDIRECTORY, &path), S_OK);
    EXPECT_EQ(path, home_ / "Desktop");
}

TEST_F(DesktopFolders, XdgDesktopDir) {
    struct {
        std::string dirs, desktop;
    } cases[] = {
        {"XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n", home_ / "Bureau"},
        {"# comment\nXDG_MUSIC_DIR=\"$HOME/M\"\n  XDG_DESKTOP_DIR=\"$HOME/Schreibtisch/\"\n",
         home_ / "Schreibtisch"},
        {"XDG_DESKTOP_DIR=\"/srv/desk\"\n", "/srv/desk"},
        {"XDG_DESKTOP_DIR=\"$HOME\"\n", home_.str()},
        {"XDG_DESKTOP_DIR=\"$HOME/My \\\"Desk\\\"\"\n", home_ / "My \"Desk\""},
        {"XDG_DESKTOP_DIR=\"relative\"\n", home_ / "Desktop"},     // not a valid value
        {"XDG_DESKTOP_DIR=\"$HOMEX/a\"\n", home_ / "Desktop"},
        {"XDG_DESKTOP_DIR=\"$HOME/A\"\nXDG_DESKTOP_DIR=\"$HOME/B\"\n", home_ / "B"},  // the last counts
        {"XDG_DESKTOP_DIR=\"$HOME/unterminated\n", home_ / "Desktop"},
    };
    for (const auto& c : cases) {
        UserDirs(home_ / ".config", c.dirs);
        std::string path;
        EXPECT_TRUE(SUCCEEDED(Lookup(CSIDL_DESKTOPDIRECTORY, &path)));
        EXPECT_EQ(path, c.desktop) << c.dirs;
    }
}

TEST_F(DesktopFolders, XdgConfigHomeMovesTheFile) {
    UserDirs(home_ / "cfg", "XDG_DESKTOP_DIR=\"$HOME/Elsewhere\"\n");
    setenv("XDG_CONFIG_HOME", (home_ / "cfg").c_str(), 1);
    std::string path;
    Lookup(CSIDL_DESKTOPDIRECTORY, &path);
    EXPECT_EQ(path, home_ / "Elsewhere");
    setenv("XDG_CONFIG_HOME", "cfg", 1);  // relative: ignored
    Lookup(CSIDL_DESKTOPDIRECTORY, &path);
    EXPECT_EQ(path, home_ / "Desktop");
}

TEST_F(DesktopFolders, HomeMustBeAnAbsolutePath) {
    std::string path;
    for (const char* home : {"", "relative/home"}) {
        setenv("HOME", home, 1);
        EXPECT_TRUE(FAILED(Lookup(CSIDL_DESKTOPDIRECTORY, &path))) << "'" << home << "'";
    }
    unsetenv("HOME");
    EXPECT_TRUE(FAILED(Lookup(CSIDL_DESKTOPDIRECTORY, &path)));
    EXPECT_EQ(path, "");
}

TEST_F(DesktopFolders, FolderTooLongForAPathFails) {
    UserDirs(home_ / ".config", "XDG_DESKTOP_DIR=\"/" + std::string(300, 'd') + "\"\n");
    std::string path;
    EXPECT_TRUE(FAILED(Lookup(CSIDL_DESKTOPDIRECTORY, &path)));
}

// Save through the link object, as the program does it.
HRESULT SaveLink(const std::string& path, const char* target) {
    return CreateShortcut(MakeParams("", target), path.c_str(), false);
}

TEST(ShellLinkObject, SaveReplacesAnExistingLinkWhole) {
    TempDir dir;
    WriteFile(dir / "a.lnk", std::string(10000, 'x'));
    EXPECT_EQ(SaveLink(dir / "a.lnk", "C:\\new.exe"), S_OK);
    EXPECT_EQ(LnkTarget(ReadLnk(ReadFile(dir / "a.lnk"))), "C:\\new.exe");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.str()),
                            std::filesystem::directory_iterator()),
              1);  // no temporary file left
}

TEST(ShellLinkObject, SaveReachesAFolderWhoseNameIsNotUtf8) {
    TempDir dir;
    const std::string folder = dir / "lat1_\xC1rea";
    std::filesystem::create_directory(folder);
    EXPECT_EQ(CreateShortcut(MakeParams("d\xE9sc", "C:\\x.exe"), (folder + "/\xE9.lnk").c_str(), false), S_OK);
    const LnkFile link = ReadLnk(ReadFile(folder + "/\xE9.lnk"));
    EXPECT_EQ(link.description, "d\uFFFDsc");
}

TEST(ShellLinkObject, FailedSaveLeavesNothingBehind) {
    TempDir dir;
    std::filesystem::create_directory(dir / "folder.lnk");
    EXPECT_EQ(SaveLink(dir / "missing/a.lnk", "C:\\x.exe"), static_cast<HRESULT>(0x80070003u));
    EXPECT_EQ(SaveLink(dir / "folder.lnk", "C:\\x.exe"), static_cast<HRESULT>(0x80070005u));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.str()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(ShellLinkObject, SavedLinkGetsReadAndWritePermission) {
    TempDir dir;
    const mode_t old = umask(027);
    EXPECT_EQ(SaveLink(dir / "a.lnk", "C:\\x.exe"), S_OK);
    umask(old);
    struct stat info;
    ASSERT_EQ(stat((dir / "a.lnk").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(ShellLinkObject, ComRules) {
    IShellLinkA* link = nullptr;
    EXPECT_TRUE(FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                        IID_IShellLinkA, reinterpret_cast<LPVOID*>(&link))))
        << "before CoInitialize";
    CoInitialize(nullptr);
    EXPECT_EQ(CoCreateInstance(IID_IPersistFile, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                               reinterpret_cast<LPVOID*>(&link)),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, CLSID_ShellLink,
                               reinterpret_cast<LPVOID*>(&link)),
              E_NOINTERFACE);
    EXPECT_EQ(link, nullptr);
    ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                               reinterpret_cast<LPVOID*>(&link)),
              S_OK);
    EXPECT_EQ(link->SetArguments(std::string(INFOTIPSIZE + 1, 'a').c_str()), E_INVALIDARG);
    EXPECT_EQ(link->SetArguments(std::string(INFOTIPSIZE, 'a').c_str()), S_OK);
    // What Windows reads at most 259 characters of, UTF-16 units, the
    // object takes no more of: no link it writes is read otherwise.
    const std::string longest = std::string(257, 'p') + "\U0001F600";
    for (HRESULT (IShellLinkA::*set)(LPCSTR) : {&IShellLinkA::SetPath, &IShellLinkA::SetDescription,
                                               &IShellLinkA::SetWorkingDirectory}) {
        EXPECT_EQ((link->*set)(longest.c_str()), S_OK);
        EXPECT_EQ((link->*set)((longest + "p").c_str()), E_INVALIDARG);
    }
    EXPECT_EQ(link->Release(), 0u);
    CoUninitialize();
}

// The link object loaded from a link's bytes and saved into a stream:
// with nothing set, the same bytes (every link kept beside the tests, one
// made part by part with blocks and bytes after its terminal block); with
// its arguments set, the same but for them.
std::string LoadedAndSaved(const std::string& bytes, const char* arguments) {
    CoInitialize(nullptr);
    IShellLinkW* link = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                               reinterpret_cast<LPVOID*>(&link)),
              S_OK);
    IPersistStream* persist = nullptr;
    EXPECT_EQ(link->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist)), S_OK);
    IStream* in = SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<UINT>(bytes.size()));
    EXPECT_EQ(persist->Load(in), S_OK);
    in->Release();
    if (arguments != nullptr) {
        const std::u16string wide = Utf8ToUtf16(arguments, std::strlen(arguments));
        EXPECT_EQ(link->SetArguments(wide.c_str()), S_OK);
    }
    IStream* out = SHCreateMemStream(nullptr, 0);
    EXPECT_EQ(persist->Save(out, TRUE), S_OK);
    LARGE_INTEGER start;
    start.QuadPart = 0;
    EXPECT_EQ(out->Seek(start, STREAM_SEEK_SET, nullptr), S_OK);
    std::string saved;
    char chunk[4096];
    for (ULONG got = 1; got > 0;) {
        EXPECT_TRUE(SUCCEEDED(out->Read(chunk, sizeof chunk, &got)));
        saved.append(chunk, got);
    }
    out->Release();
    persist->Release();
    link->Release();
    CoUninitialize();
    return saved;
}

TEST(ShellLinkObject, LoadedAndSavedKeepsWhatWasNotSet) {
    std::vector<std::string> links;
    for (const char* folder : {"/links", "/wine-links"})
        for (const auto& entry : std::filesystem::directory_iterator(std::string(FIXTURES_DIR) + folder))
            if (entry.path().extension() == ".lnk") links.push_back(ReadFile(entry.path()));
    lnk::Link made;
    made.items = lnk::MyComputerItem() + lnk::VolumeItem("C:\\") + lnk::FileEntry("x.exe", false, false, 9, "x.exe");
    made.arguments = lnk::Text("/old");
    made.extra = lnk::Block(0xA0000003, std::string(0x58, '\x01')) + lnk::Block(0xA00000FF, "unknown");
    made.after = "after the terminal block";
    links.push_back(made.Bytes());
    for (const std::string& bytes : links) EXPECT_EQ(LoadedAndSaved(bytes, nullptr), bytes);
    lnk::Link changed = made;
    changed.arguments = lnk::Text("/new, longer");
    EXPECT_EQ(LoadedAndSaved(made.Bytes(), "/new, longer"), changed.Bytes());
}

}  // namespace
