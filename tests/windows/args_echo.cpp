// A program for links to start: it writes the folder it started in and
// its arguments, each in brackets, into a file beside itself named after
// it with ".ran" added, for the tests to read.
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    char path[MAX_PATH + 8];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return 2;
    std::strcat(path, ".ran");
    char folder[MAX_PATH + 1];
    if (GetCurrentDirectoryA(sizeof folder, folder) == 0) return 3;
    FILE* ran = std::fopen(path, "wb");
    if (ran == nullptr) return 4;
    std::fprintf(ran, "%s\n", folder);
    for (int i = 1; i < argc; ++i) std::fprintf(ran, "[%s]", argv[i]);
    std::fprintf(ran, "\n");
    return std::fclose(ran) == 0 ? 0 : 5;
}
