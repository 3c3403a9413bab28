// varnex --in-place as a user's shell runs it: one table of outcomes. Each
// row makes a file and its folder, runs the program on it (as root, or as
// nobody where permissions must apply), and is held to the rule the option
// keeps: code 0 and the new bytes, or any other code and all the old bytes,
// under the file's name, with nothing left beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace {

// Program under test: ToolPath is given VARNEX_EXE and, as its second argument, the path compiled
// in as VARNEX_NATIVE_EXE.
std::string VarnexExe() { return ToolPath("VARNEX_EXE", VARNEX_NATIVE_EXE); }

// Two LF lines of 2 bytes each. A row that gives varnex no options or strings expects the CRLF
// form below, so that conversion is what the table takes as the default.
const char* const kText = "a\nb\n";
const char* const kConverted = "a\r\nb\r\n";
// Used as user and as group id. The ACL rows name the same user as "nobody" to setfacl.
const uid_t kNobody = 65534;

// Sorted because directory_iterator promises no order, and the lists taken before and after a run
// are compared as whole vectors.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A tool of the host (setfacl, chattr, mount) in `folder`; its output.
ToolResult Host(const std::string& folder, const std::vector<std::string>& command) {
    ToolOptions options;
    options.cwd = folder;
    // These programs belong to the host, so they are not started through the runner that varnex
    // may need.
    options.useRunner = false;
    // The first word is the program and the rest its arguments, so `command` must not be empty.
    return RunTool(command[0], std::vector<std::string>(command.begin() + 1, command.end()), options);
}

// The rows ignore the result. They can because each row that calls this sets or carries over
// needsRoot, and root may give files away.
bool Chown(const std::string& path, uid_t user, gid_t group) { return chown(path.c_str(), user, group) == 0; }

// Permissions in octal, with the set-id and sticky bits, then the numeric owner and group: a file
// of root's with mode 0640 gives "640 0:0". A file that is gone gives "missing", which differs
// from any such text.
std::string ModeOf(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return "missing";
    std::ostringstream text;
    text << std::oct << (info.st_mode & 07777) << " " << std::dec << info.st_uid << ":" << info.st_gid;
    return text.str();
}

// A row: what it makes in the row's folder (the file is d/file, holding
// kText unless it says otherwise), how varnex is run, and what it ends
// with. `keeps` says what of the file must be as it was, or as it was
// made, after the run: its mode and owner, its ACL...
struct Row {
    const char* what;
    // Must be set in each row, as the test calls it unchecked. It runs after d/file is written and
    // before the file's state is recorded.
    std::function<std::string(const TempDir&)> make;  // "" or why the row cannot run here
    std::vector<std::string> options;                 // after --quiet --in-place
    std::vector<std::string> strings;                 // after the file
    bool asNobody = false;                            // as nobody, as root
    bool needsRoot = false;
    int code = 0;
    // Compared with the whole output, so an empty message means the run must print nothing. Only
    // the appendsToTheFile row looks for it inside standard error instead.
    std::string message;                        // what the run prints, NAME being d/file
    // Looked at only when the run really returned 0; after any other code the old bytes are
    // expected.
    std::string becomes = kConverted;           // the file's bytes with code 0
    // Called on the file before and after the run, and the two strings must be equal whatever the
    // code. An empty function checks nothing.
    std::function<std::string(const std::string&)> keeps;  // of the file, before and after
    bool appendsToTheFile = false;              // standard output is >> d/file
    bool bindMounted = false;                   // run where d/src is mounted on d/file
    bool posixOnly = true;
    // Called after the run, and also when `make` gave a reason to skip.
    std::function<void(const TempDir&)> undo;   // what TempDir cannot remove itself
};

// The whole refusal line for d/file; `name` holds the reason, not a file name.
std::string Why(const std::string& name) { return Lines({"I can't change \"d/file\" in place: " + name + "."}); }

std::string Attribute(const std::string& path) {
    char value[64] = {};
    // One byte less than the zeroed buffer, so the value stays terminated. A missing attribute, or
    // one longer than 63 bytes, makes getxattr fail and reads as "none".
    const ssize_t got = getxattr(path.c_str(), "user.varnex", value, sizeof value - 1);
    return got < 0 ? "none" : value;
}

std::string Acl(const std::string& path) {
    // -c drops the header lines, -n prints ids as numbers and -p keeps the leading slash of an
    // absolute path, so the output holds just the entries to compare.
    return Host("/", {"getfacl", "-c", "-n", "-p", path}).out;
}

// setfacl and chattr, or why not.
std::string NeedAcls() {
    if (HaveCommand("setfacl") && HaveCommand("getfacl")) return "";
    // Elsewhere a missing package only skips the row; in CI it also fails the test, so the ACL
    // rows cannot drop out unnoticed.
    if (InCi()) ADD_FAILURE() << "setfacl and getfacl (Debian package acl) are missing";
    return "setfacl and getfacl (Debian package acl) are missing";
}

// Returns "" on success, so a row's `make` can hand the result straight back. The path is relative
// to the row's folder.
std::string Chattr(const TempDir& dir, const char* flag, const std::string& path) {
    const ToolResult r = Host(dir.str(), {"chattr", flag, path});
    return r.code == 0 ? "" : "chattr " + std::string(flag) + " does not work here";
}

std::vector<Row> Rows() {
    // The lambdas below capture this by value because they are stored in the rows and called after
    // Rows() has returned; a reference would dangle.
    const auto file = [](const TempDir& dir) { return dir / "d/file"; };
    // Makes nothing and reports that the row can run. Despite the name it does not check or change
    // the user.
    const auto asRoot = [](const TempDir&) { return std::string(); };
    std::vector<Row> rows;
    // One variable is reused and copied into the table. `row = {}` restores the defaults; a row
    // that starts without it inherits every field it does not set from the row before.
    Row row;

    row = {};
    row.what = "a folder writable but not readable, as its owner";
    row.make = [file](const TempDir& dir) {
        Chown(dir / "d", kNobody, kNobody);
        Chown(file(dir), kNobody, kNobody);
        // Write and search without read: nobody can reach d/file by name and create files beside
        // it, but cannot open the folder itself for reading.
        std::filesystem::permissions(dir / "d", std::filesystem::perms(0333));
        return std::string();
    };
    row.asNobody = row.needsRoot = true;
    row.code = 3;
    row.message = Why("its folder cannot be read or synced");
    rows.push_back(row);

    row = {};
    row.what = "another user's file in a sticky folder";
    row.make = [file](const TempDir& dir) {
        // In a sticky folder only the owner of the file or of the folder, or root, may rename over
        // an entry. Root owns both here, and the 0666 below lets nobody write the file, so the
        // folder alone is the obstacle.
        std::filesystem::permissions(dir / "d", std::filesystem::perms(01777));
        std::filesystem::permissions(file(dir), std::filesystem::perms(0666));
        return std::string();
    };
    row.asNobody = row.needsRoot = true;
    row.code = 3;
    row.message = Why("it is another user's, in a sticky folder");
    rows.push_back(row);

    row = {};
    row.what = "one's own file in a sticky folder";
    row.make = [file](const TempDir& dir) {
        std::filesystem::permissions(dir / "d", std::filesystem::perms(01777));
        // The same sticky folder as above, but now nobody owns the file and may replace it, so
        // code 0 and the converted bytes are expected.
        Chown(file(dir), kNobody, kNobody);
        return std::string();
    };
    row.asNobody = row.needsRoot = true;
    rows.push_back(row);

    row = {};
    row.what = "an append-only file";
    row.make = [](const TempDir& dir) { return Chattr(dir, "+a", "d/file"); };
    row.code = 3;
    row.message = Why("it or its folder is append-only or immutable");
    // While the flag is set even root cannot delete the file, so TempDir could not clean up.
    row.undo = [](const TempDir& dir) { Chattr(dir, "-a", "d/file"); };
    row.needsRoot = true;
    rows.push_back(row);

    // No reset here: code 3, the message and needsRoot carry over from the append-only file, and
    // only the flagged path changes.
    row.what = "a file in an append-only folder";
    row.make = [](const TempDir& dir) { return Chattr(dir, "+a", "d"); };
    row.undo = [](const TempDir& dir) { Chattr(dir, "-a", "d"); };
    rows.push_back(row);

    row = {};
    row.what = "an immutable file";
    // Unlike append-only, this flag refuses every open for writing, even by root, hence the
    // different message.
    row.make = [](const TempDir& dir) { return Chattr(dir, "+i", "d/file"); };
    row.code = 3;
    row.message = Why("it may not be written");
    row.undo = [](const TempDir& dir) { Chattr(dir, "-i", "d/file"); };
    row.needsRoot = true;
    rows.push_back(row);

    row = {};
    row.what = "a file mounted on the file";
    row.make = [](const TempDir& dir) {
        // Made before the folder's names are recorded, so the list expected after the run includes
        // it.
        WriteFile(dir / "d/src", kText);
        return std::string();
    };
    row.bindMounted = row.needsRoot = true;
    row.code = 3;
    row.message = Why("it is a mount point");
    rows.push_back(row);

    row = {};
    row.what = "an access ACL that gives its group nothing";
    row.make = [file](const TempDir& dir) {
        // Once a file has an ACL, the group bits of its mode show the ACL's mask. With nobody at
        // r-- and the group at ---, setfacl works out the mask r--, so the mode still reads 640
        // though the group has no access. Copying the mode alone would give the group read access,
        // so `keeps` compares the ACL too.
        std::filesystem::permissions(file(dir), std::filesystem::perms(0640));
        const std::string why = NeedAcls();
        return why.empty() && Host(dir.str(), {"setfacl", "-m", "u:nobody:r--,g::---", "d/file"}).code != 0
                   ? "setfacl does not work here"
                   : why;
    };
    row.keeps = [](const std::string& path) { return ModeOf(path) + "\n" + Acl(path); };
    rows.push_back(row);

    // Carries `keeps` over from the row above. New files in the folder inherit its default ACL, so
    // a replacement would gain entries the old file lacked unless they are taken off; -b makes
    // sure that d/file starts with none.
    row.what = "no ACL, in a folder with a default ACL";
    row.make = [](const TempDir& dir) {
        const std::string why = NeedAcls();
        return why.empty() && (Host(dir.str(), {"setfacl", "-d", "-m", "u:nobody:rwx,g::rwx,o::rwx", "d"}).code != 0 ||
                               Host(dir.str(), {"setfacl", "-b", "d/file"}).code != 0)
                   ? "setfacl does not work here"
                   : why;
    };
    rows.push_back(row);

    row = {};
    row.what = "an extended attribute";
    row.make = [file](const TempDir& dir) {
        // Four bytes without a terminator. File systems without user attributes fail here, and the
        // row is skipped.
        return setxattr(file(dir).c_str(), "user.varnex", "kept", 4, 0) == 0 ? "" : "no user attributes here";
    };
    row.keeps = Attribute;
    rows.push_back(row);

    row = {};
    row.what = "another owner's file, written through the group";
    row.make = [file](const TempDir& dir) {
        // Nobody may write the file through its group and may create files in the 0777 folder, but
        // cannot give a new file to root. The refusal must leave owner and mode as they were.
        Chown(file(dir), 0, kNobody);
        std::filesystem::permissions(file(dir), std::filesystem::perms(0664));
        std::filesystem::permissions(dir / "d", std::filesystem::perms(0777));
        return std::string();
    };
    row.asNobody = row.needsRoot = true;
    row.code = 3;
    row.message = Why("its owner or group cannot be kept");
    row.keeps = ModeOf;
    rows.push_back(row);

    // Carries over the user, code 3, the message and `keeps`. Here the owner could be kept but not
    // the group: an ordinary user cannot give a file to a group they are not in.
    row.what = "one's own file of a group one is not in";
    row.make = [file](const TempDir& dir) {
        Chown(file(dir), kNobody, 0);
        std::filesystem::permissions(file(dir), std::filesystem::perms(0660));
        std::filesystem::permissions(dir / "d", std::filesystem::perms(0777));
        return std::string();
    };
    rows.push_back(row);

    row.what = "set-user-id and set-group-id under another owner";
    row.make = [file](const TempDir& dir) {
        // Owner first, mode second: chown can clear the set-user-id and set-group-id bits.
        Chown(file(dir), 0, kNobody);
        std::filesystem::permissions(file(dir), std::filesystem::perms(06775));
        std::filesystem::permissions(dir / "d", std::filesystem::perms(0777));
        return std::string();
    };
    rows.push_back(row);

    row = {};
    row.what = "another user's file, as root";
    row.make = [file](const TempDir& dir) {
        Chown(file(dir), kNobody, kNobody);
        std::filesystem::permissions(file(dir), std::filesystem::perms(06640));
        return std::string();
    };
    // Root can restore the owner, so the run succeeds and "6640 65534:65534" must read the same
    // before and after, set-id bits included.
    row.keeps = ModeOf;
    row.needsRoot = true;
    rows.push_back(row);

    // Both builds from here on.
    for (const bool little : {true, false}) {
        row = {};
        row.what = little ? "UTF-32LE" : "UTF-32BE";
        row.make = [little, file](const TempDir& dir) {
            // The lengths are explicit because the text contains zero bytes, at which a plain
            // literal would end. The little-endian mark also begins with the two bytes of the
            // UTF-16LE mark, so it must not be taken for that.
            WriteFile(file(dir), little ? std::string("\xFF\xFE\0\0a\0\0\0\n\0\0\0", 12)
                                        : std::string("\0\0\xFE\xFF\0\0\0a\0\0\0\r\0\0\0\n", 16));
            return std::string();
        };
        // Each text has line ends the option would change, LF for --to-crlf and CRLF for --to-lf,
        // so the refusal cannot be mistaken for having nothing to do.
        row.options = {little ? "--to-crlf" : "--to-lf"};
        row.code = 3;
        row.message = Lines({"I can't convert the line ends of \"d/file\": it is UTF-32 text."});
        row.posixOnly = false;
        rows.push_back(row);
    }

    row = {};
    row.what = "OldString that is its NewString";
    row.make = asRoot;
    row.strings = {"a", "a"};
    row.becomes = kText;
    // Equal bytes are not enough here: the same inode and the same nanoseconds of the modification
    // time show that the file was neither replaced nor rewritten.
    row.keeps = [](const std::string& path) {
        struct stat info;
        stat(path.c_str(), &info);
        return std::to_string(info.st_ino) + " " + std::to_string(info.st_mtim.tv_nsec);
    };
    row.posixOnly = false;
    rows.push_back(row);

    row = {};
    row.what = "standard output appended to the file";
    row.make = asRoot;
    // The file is input and output at once, so the error must go to standard error; printed to
    // standard output it would land in the file and change its bytes.
    row.appendsToTheFile = true;
    row.code = 2;
    row.message = Lines({"I can't open input file: \"d/file\"."});
    row.posixOnly = false;
    rows.push_back(row);
    return rows;
}

TEST(VarnexInPlaceOutcomes, TheFileIsNewOrAsItWas) {
    TempDir bin;
    // `bin` is declared outside the loop so that it outlives every row that runs this program.
    const std::string nobodysExe = RunnableByNobody(VarnexExe(), bin.str());
    const char* runner = std::getenv("TOOL_RUNNER");
    for (const Row& row : Rows()) {
        if (row.posixOnly && WindowsTool()) continue;
        if (row.needsRoot && geteuid() != 0) {
            std::cout << "skipped as not root: " << row.what << "\n";
            continue;
        }
        if (row.asNobody && nobodysExe.empty()) {
            // A failure, not a skip: the test is root here, so these rows ought to be able to run.
            ADD_FAILURE() << "nobody cannot run " << VarnexExe();
            continue;
        }
        TempDir dir;
        std::filesystem::create_directory(dir / "d");
        WriteFile(dir / "d/file", kText);
        const std::string cannot = row.make(dir);
        if (!cannot.empty()) {
            std::cout << "skipped, " << cannot << ": " << row.what << "\n";
            if (row.undo) row.undo(dir);
            continue;
        }
        // Recorded after `make`, since rows may rewrite the file, change its mode or add a file
        // beside it.
        const std::string old = ReadFile(dir / "d/file");
        const std::vector<std::string> names = Names(dir / "d");
        const std::string kept = row.keeps ? row.keeps(dir / "d/file") : "";

        std::vector<std::string> args = {"--quiet", "--in-place"};
        args.insert(args.end(), row.options.begin(), row.options.end());
        args.push_back("d/file");
        args.insert(args.end(), row.strings.begin(), row.strings.end());
        ToolOptions options;
        options.cwd = dir.str();
        options.asNobody = row.asNobody;
        // Lies beside d, not in it, so it does not count as a file left behind.
        options.stderrFile = dir / "err";
        if (row.appendsToTheFile) {
            options.stdoutFile = dir / "d/file";
            options.appendStdout = true;
        }
        ToolResult r;
        // unshare gives the mount a private namespace, so the host never sees it. The last "sh" is
        // the script's $0 and what follows becomes "$@"; exec puts varnex in the shell's place, so
        // its exit code is the one returned.
        if (row.bindMounted) {
            // In a mount namespace of its own; 77: no mounts here.
            std::vector<std::string> command = {"-m", "--propagation", "private", "sh", "-c",
                                                "mount --bind d/src d/file || exit 77; exec \"$@\"", "sh"};
            // The runner has to wrap varnex inside the namespace, not unshare outside it, so its
            // words, split at white space, are put before the program by hand and useRunner is
            // turned off.
            std::istringstream words(runner != nullptr ? runner : "");
            for (std::string word; words >> word;) command.push_back(word);
            command.push_back(VarnexExe());
            command.insert(command.end(), args.begin(), args.end());
            options.useRunner = false;
            r = HaveCommand("unshare") ? RunTool("unshare", command, options) : ToolResult{};
            if (r.code == 77 || !HaveCommand("unshare")) {
                std::cout << "skipped, no mounts here: " << row.what << "\n";
                continue;
            }
        } else {
            r = RunTool(row.asNobody ? nobodysExe : VarnexExe(), args, options);
        }
        const std::string now = ReadFile(dir / "d/file");
        const std::string err = ReadFile(dir / "err");
        // Before the chmod below, which would fail and throw on a folder still marked append-only.
        if (row.undo) row.undo(dir);
        std::filesystem::permissions(dir / "d", std::filesystem::perms(0755));

        EXPECT_EQ(r.code, row.code) << row.what << ": " << r.out << err;
        // Chosen by the code the run returned, not the one expected, so the rule about the bytes
        // is checked even when the code is wrong.
        EXPECT_TRUE(r.code == 0 ? now == row.becomes : now == old) << row.what << ": the file holds " << now;
        EXPECT_EQ(Names(dir / "d"), names) << row.what << ": a file left beside it";
        if (row.appendsToTheFile) {
            // Standard output went to the file, so nothing is captured.
            EXPECT_EQ(r.out, "") << row.what;
            EXPECT_NE(err.find(row.message), std::string::npos) << row.what << ": " << err;
        } else {
            EXPECT_EQ(r.out, row.message) << row.what;
        }
        if (row.keeps) {
            EXPECT_EQ(row.keeps(dir / "d/file"), kept) << row.what;
        }
    }
}

// Whether a call that strace wrote out returned 0.
bool Succeeded(const std::string& call) {
    // Searches from the end, past any " = " inside the arguments. "fsync(3) = 0" passes; "fsync(3)
    // = -1 EIO" does not.
    const size_t equals = call.rfind(" = ");
    return equals != std::string::npos && call.compare(equals, 4, " = 0") == 0;
}

// The new file is flushed to the disk before it is renamed over the file,
// and the folder after the rename (as strace sees the calls).
TEST(VarnexInPlaceOutcomes, FlushedThenRenamedThenTheFolderSynced) {
    if (WindowsTool()) GTEST_SKIP() << "the POSIX build's calls";
    if (EmulatedTool()) GTEST_SKIP() << "under an emulator: strace would trace the emulator";
    if (!HaveCommand("strace")) {
        if (InCi()) ADD_FAILURE() << "strace (Debian package strace) is missing";
        GTEST_SKIP() << "strace not installed (Debian package strace)";
    }
    TempDir dir;
    std::filesystem::create_directory(dir / "d");
    WriteFile(dir / "d/file", kText);
    ToolOptions options;
    options.useRunner = false;
    options.cwd = dir.str();
    options.env = {{"ASAN_OPTIONS", "detect_leaks=0"}};  // the leak check cannot run under strace
    // -y prints the path behind each descriptor, which the searches below match on. Without -f the
    // lines carry no process id, so each starts with the name of its call.
    const ToolResult r = RunTool("strace", {"-qq", "-y", "-e", "trace=fsync,fdatasync,rename,renameat,renameat2",
                                            "-o", dir / "calls", VarnexExe(), "--quiet", "--in-place", "d/file"},
                                 options);
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(ReadFile(dir / "d/file"), kConverted);
    std::vector<std::string> calls;
    std::istringstream lines(ReadFile(dir / "calls"));
    for (std::string line; std::getline(lines, line);) calls.push_back(line);
    const auto renamed = std::find_if(calls.begin(), calls.end(), [](const std::string& call) {
        // The quote directly before "file" matches only a name given without its folder, not
        // "d/file.varnex-".
        return call.rfind("rename", 0) == 0 && call.find("\"file.varnex-") != std::string::npos;
    });
    // Fatal, because the searches below use this position as the end of one range and the start of
    // another.
    ASSERT_NE(renamed, calls.end()) << ReadFile(dir / "calls");
    // Searches only the calls before the rename, so a later flush does not count, and `renamed`
    // itself means not found.
    const auto flushed = std::find_if(calls.begin(), renamed, [](const std::string& call) {
        return call.rfind("fsync(", 0) == 0 && call.find("/d/file.varnex-") != std::string::npos &&
               Succeeded(call);
    });
    EXPECT_NE(flushed, renamed) << "the new file is not flushed before the rename:\n" << ReadFile(dir / "calls");
    const auto synced = std::find_if(renamed, calls.end(), [&](const std::string& call) {
        // The closing "/d>)" matches the folder's own descriptor and not that of a file in it. The
        // search starts at the rename, so an earlier sync does not count.
        return call.rfind("fsync(", 0) == 0 && call.find("<" + dir.str() + "/d>)") != std::string::npos && Succeeded(call);
    });
    EXPECT_NE(synced, calls.end()) << "the folder is not synced after the rename:\n" << ReadFile(dir / "calls");
}

}  // namespace
