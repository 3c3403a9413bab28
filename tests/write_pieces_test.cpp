// The platform's gathering write, over a real file: more pieces than one
// writev takes, empty ones among them, and a write that fails in the
// middle of a piece.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_io.h"
#include "support/temp_dir.h"

#if !defined(_WIN32)
#include <csignal>
#include <sys/resource.h>
#endif

namespace {

// 3000 pieces (more than twice IOV_MAX on Linux) of 0 to 6 bytes, cut
// from `bytes`, which they give end to end.
std::vector<Piece> PiecesOf(const std::string& bytes) {
    std::vector<Piece> pieces;
    const unsigned char* at = reinterpret_cast<const unsigned char*>(bytes.data());
    for (size_t k = 0, used = 0; k < 3000; ++k) {
        const size_t size = k % 7;
        pieces.push_back({at + used, size});
        used += size;
    }
    return pieces;
}

std::string Bytes(size_t size) {
    std::string bytes(size, ' ');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 23);
    return bytes;
}

size_t Total(const std::vector<Piece>& pieces) {
    size_t total = 0;
    for (const Piece& piece : pieces) total += piece.size;
    return total;
}

// Writes the pieces to dir/out, opened as varnex opens an output.
bool WriteToFile(const TempDir& dir, const std::vector<Piece>& pieces) {
    WriteFile(dir / "in", "");
    FileHandle in, out;
    if (!OpenExclusiveInput((dir / "in").c_str(), &in)) return false;
    const bool opened = OpenExclusiveOutput((dir / "out").c_str(), in, &out);
    const bool written = opened && WriteAllPieces(out, pieces.data(), pieces.size());
    CloseFile(in);
    return opened && CloseFile(out) && written;
}

TEST(WritePieces, ManyPiecesGiveTheirBytesInOrder) {
    TempDir dir;
    const std::string bytes = Bytes(9000);
    const std::vector<Piece> pieces = PiecesOf(bytes);
    ASSERT_TRUE(WriteToFile(dir, pieces));
    EXPECT_TRUE(ReadFile(dir / "out") == bytes.substr(0, Total(pieces)));
    ASSERT_TRUE(WriteToFile(dir, {}));
    EXPECT_EQ(ReadFile(dir / "out"), "");
}

#if !defined(_WIN32)
// A file size limit that falls inside a piece of the second batch: the
// write stops short there, the next one fails, and the bytes before the
// limit are in the file.
TEST(WritePieces, FailureInTheMiddleOfThePieces) {
    TempDir dir;
    const std::string bytes = Bytes(9000);
    const std::vector<Piece> pieces = PiecesOf(bytes);
    // The first 1024 pieces hold 3067 bytes; the limit falls inside the
    // piece of 3 bytes at 3069.
    const rlim_t limit = 3070;
    struct rlimit before;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    void (*disposition)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit low = before;
    low.rlim_cur = limit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &low), 0);
    const bool written = WriteToFile(dir, pieces);
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, disposition);
    EXPECT_FALSE(written);
    EXPECT_TRUE(ReadFile(dir / "out") == bytes.substr(0, limit));
}
#endif

}  // namespace
