// Prints what Windows tells of a file, for the tests to compare before and
// after a run: its 8.3 name ("short NAME", empty where it has none other
// than its name) and its DACL as SDDL ("dacl D:..."). Code 2 when the file
// cannot be read. Names in the ANSI code page, as the tests give them.
#include <windows.h>
#include <sddl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* LeafOf(const char* path) {
    const char* slash = std::strrchr(path, '\\');
    return slash != nullptr ? slash + 1 : path;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    char shortPath[MAX_PATH];
    const DWORD length = GetShortPathNameA(argv[1], shortPath, sizeof shortPath);
    if (length == 0 || length >= sizeof shortPath) return 2;
    const char* shortName = LeafOf(shortPath);
    std::printf("short %s\n", _stricmp(shortName, LeafOf(argv[1])) == 0 ? "" : shortName);
    DWORD size = 0;
    GetFileSecurityA(argv[1], DACL_SECURITY_INFORMATION, nullptr, 0, &size);
    void* descriptor = size > 0 ? std::malloc(size) : nullptr;
    char* text = nullptr;
    if (descriptor == nullptr || !GetFileSecurityA(argv[1], DACL_SECURITY_INFORMATION, descriptor, size, &size) ||
        !ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                              &text, nullptr))
        return 2;
    std::printf("dacl %s\n", text);
    LocalFree(text);
    std::free(descriptor);
    return 0;
}
