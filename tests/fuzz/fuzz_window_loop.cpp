// The window loop on arbitrary input cut into small windows: the output is
// one walk over the whole input, the report is the model's, and its
// oStringLength values add up to the output's size.
// Input: the window size, the search string's and the replacement's
// lengths (one byte each), the two strings, then the input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "file_io.h"
#include "support/walk_model.h"
#include "window_loop.h"

namespace {

std::string ReadAll(int fd) {
    std::string bytes;
    lseek(fd, 0, SEEK_SET);
    char chunk[4096];
    for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) > 0;) bytes.append(chunk, static_cast<size_t>(got));
    return bytes;
}

uint64_t SumOfOutputLengths(const std::string& report) {
    uint64_t sum = 0;
    const std::string key = "oStringLength = ";
    for (size_t at = report.find(key); at != std::string::npos; at = report.find(key, at + 1))
        sum += std::strtoull(report.c_str() + at + key.size(), nullptr, 10);
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const size_t l = 1 + data[1] % 6, m = data[2] % 6;
    const size_t w = l + data[0] % 16;  // a window holds at least one occurrence
    if (size < 3 + l + m) return 0;
    const std::string p(reinterpret_cast<const char*>(data + 3), l);
    const std::string q(reinterpret_cast<const char*>(data + 3 + l), m);
    if (p.find('\0') != std::string::npos || q.find('\0') != std::string::npos) return 0;
    const std::string input(reinterpret_cast<const char*>(data + 3 + l + m), size - 3 - l - m);

    const int in = memfd_create("in", 0), out = memfd_create("out", 0);
    if (in < 0 || out < 0 || write(in, input.data(), input.size()) != static_cast<ssize_t>(input.size()))
        std::abort();
    lseek(in, 0, SEEK_SET);
    char* report = nullptr;
    size_t reportSize = 0;
    FILE* reportFile = open_memstream(&report, &reportSize);
    if (ProcessWindows(in, out, p.c_str(), q.c_str(), reportFile, w) != kWindowsDone) std::abort();
    std::fclose(reportFile);
    const std::string lines(report, reportSize);
    std::free(report);
    const std::string output = ReadAll(out);
    close(in);
    close(out);

    const ModelRun model = ModelWalk(input, p, q, w);
    if (output != model.output || lines != ModelReport(model.windows) ||
        SumOfOutputLengths(lines) != output.size())
        std::abort();
    return 0;
}
