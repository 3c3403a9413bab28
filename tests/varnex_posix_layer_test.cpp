// The POSIX file layer's replacing of a file in place, called as the run
// calls it, with what another program does between the reading and the
// replacing in the middle: whatever it did is kept, and nothing is left
// beside the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "file_io.h"
#include "support/temp_dir.h"

namespace {

const std::string kOld = "old line\nand another\n";
const std::string kNew = "old line\r\nand another\r\n";

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Reads the file to its end through the layer, as the window loop does,
// and writes the new bytes.
void ReadAndWrite(const InPlaceFile& file) {
    unsigned char buffer[4096];
    while (ReadSome(file.input, buffer, sizeof buffer) > 0) {
    }
    ASSERT_TRUE(WriteAll(file.output, reinterpret_cast<const unsigned char*>(kNew.data()), kNew.size()));
}

// Another program's change to the file in "dir", or to the folder, while
// the run reads and writes; what the file then holds, the status, and the
// names in the folder where the file now is.
struct Meanwhile {
    const char* what;
    std::function<void(const TempDir&)> act;
    InPlaceStatus status;
    std::string folder;  // where the file is afterwards
    std::string holds;   // its bytes
    std::vector<std::string> names;
};

TEST(VarnexPosixLayer, AnotherProgramMeanwhile) {
    const auto append = [](const TempDir& d) {
        std::ofstream(d / "dir/file", std::ios::app | std::ios::binary) << "more\n";
    };
    const auto editorsSave = [](const TempDir& d) {
        WriteFile(d / "dir/file~", "theirs\n");
        std::filesystem::rename(d / "dir/file~", d / "dir/file");
    };
    const auto rewritten = [](const TempDir& d) { WriteFile(d / "dir/file", "shorter\n"); };
    const auto sameSize = [](const TempDir& d) {
        WriteFile(d / "dir/file", std::string(kOld.size(), 'x'));
        std::filesystem::last_write_time(d / "dir/file", std::filesystem::file_time_type(std::chrono::hours(1)));
    };
    const auto linked = [](const TempDir& d) { std::filesystem::create_hard_link(d / "dir/file", d / "dir/second"); };
    const auto chmodded = [](const TempDir& d) {
        std::filesystem::permissions(d / "dir/file", std::filesystem::perms(0600));
    };
    const auto removed = [](const TempDir& d) { std::filesystem::remove(d / "dir/file"); };
    const auto moved = [](const TempDir& d) { std::filesystem::rename(d / "dir", d / "moved"); };
    const auto swapped = [](const TempDir& d) {
        std::filesystem::rename(d / "dir", d / "moved");
        std::filesystem::create_directory(d / "elsewhere");
        std::filesystem::create_directory_symlink("elsewhere", d / "dir");
    };
    const Meanwhile cases[] = {
        {"nothing", [](const TempDir&) {}, kInPlaceReplaced, "dir", kNew, {"file"}},
        {"an append", append, kInPlaceChanged, "dir", kOld + "more\n", {"file"}},
        {"an editor's save", editorsSave, kInPlaceChanged, "dir", "theirs\n", {"file"}},
        {"a rewrite", rewritten, kInPlaceChanged, "dir", "shorter\n", {"file"}},
        {"a rewrite of the same size", sameSize, kInPlaceChanged, "dir", std::string(kOld.size(), 'x'), {"file"}},
        {"a second name", linked, kInPlaceChanged, "dir", kOld, {"file", "second"}},
        {"its mode changed", chmodded, kInPlaceChanged, "dir", kOld, {"file"}},
        {"its removal", removed, kInPlaceChanged, "dir", "", {}},
        {"its folder moved", moved, kInPlaceReplaced, "moved", kNew, {"file"}},
        {"its folder swapped for a link", swapped, kInPlaceReplaced, "moved", kNew, {"file"}},
    };
    for (const Meanwhile& c : cases) {
        TempDir d;
        std::filesystem::create_directory(d / "dir");
        WriteFile(d / "dir/file", kOld);
        InPlaceFile file;
        ASSERT_EQ(OpenInPlace((d / "dir/file").c_str(), &file), kInPlaceOpened) << c.what;
        ReadAndWrite(file);
        c.act(d);
        EXPECT_EQ(ReplaceInPlace(&file, false), c.status) << c.what;
        EXPECT_EQ(Names(d / c.folder), c.names) << c.what;
        if (!c.names.empty()) {
            EXPECT_EQ(ReadFile(d / c.folder + "/file"), c.holds) << c.what;
        }
        if (Exists(d / "elsewhere")) {
            EXPECT_TRUE(Names(d / "elsewhere").empty()) << c.what;
        }
    }
}

// A signal that ends the run after its folder was moved removes the new
// file where the folder now is.
TEST(VarnexPosixLayer, EndedAfterItsFolderMoved) {
    TempDir d;
    std::filesystem::create_directory(d / "dir");
    WriteFile(d / "dir/file", kOld);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        InPlaceFile file;
        if (OpenInPlace((d / "dir/file").c_str(), &file) != kInPlaceOpened) _exit(1);
        WriteAll(file.output, reinterpret_cast<const unsigned char*>(kNew.data()), kNew.size());
        if (write(ready[1], "x", 1) != 1) _exit(1);
        for (;;) pause();
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    EXPECT_EQ(Names(d / "dir").size(), 2u) << "no new file beside the file";
    std::filesystem::rename(d / "dir", d / "moved");
    kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(ready[0]);
    close(ready[1]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(Names(d / "moved"), std::vector<std::string>{"file"});
    EXPECT_EQ(ReadFile(d / "moved/file"), kOld);
}

}  // namespace
