// Windows has no rule that a new file takes the lowest free descriptor,
// and a failed write there is only a failed write: nothing to do. File
// names come from the wide command line, since the ANSI one holds '?' for
// every character its code page lacks.
#include "startup.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>

// The C runtime's parser of the command line, the one that made argv, for
// the wide arguments (its documented interface; not in mingw's headers).
struct CrtStartupInfo {
    int newMode;
};
extern "C" int __cdecl __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** environment,
                                      int expandWildcards, CrtStartupInfo* startupInfo);

namespace {

// `text` in the code page, in a block of its own that lives as long as the
// program; null when it cannot be converted.
template <typename From, typename To, typename Convert>
To* Converted(const From* text, Convert convert) {
    const int size = convert(text, nullptr, 0);
    if (size <= 0) return nullptr;
    To* converted = static_cast<To*>(std::malloc(static_cast<size_t>(size) * sizeof(To)));
    if (converted != nullptr && convert(text, converted, size) != size) {
        std::free(converted);
        return nullptr;
    }
    return converted;
}

char* ToUtf8(const wchar_t* wide) {
    return Converted<wchar_t, char>(wide, [](const wchar_t* from, char* to, int size) {
        return WideCharToMultiByte(CP_UTF8, 0, from, -1, to, size, nullptr, nullptr);
    });
}

wchar_t* FromCodePage(UINT codePage, const char* text) {
    return Converted<char, wchar_t>(text, [codePage](const char* from, wchar_t* to, int size) {
        return MultiByteToWideChar(codePage, 0, from, -1, to, size);
    });
}

}  // namespace

// A closed standard output shows in the writes to it.
bool OpenStandardStreams() { return true; }

void IgnoreWriteSignals() {}

// Windows' own programs answer /? as well.
bool IsHelpOption(const char* argument) {
    return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0 ||
           std::strcmp(argument, "/?") == 0;
}

const char* FileArgument(char** argv, int index) {
    static int count = -1;
    static wchar_t** wide = nullptr;
    if (count < 0) {
        wchar_t** environment = nullptr;
        CrtStartupInfo info = {0};
        if (__wgetmainargs(&count, &wide, &environment, 0, &info) != 0 || wide == nullptr) count = 0;
    }
    // The wide arguments stand for the ANSI ones only when the parser found
    // as many; otherwise the ANSI argument is taken as it is.
    int ansiCount = 0;
    while (argv[ansiCount] != nullptr) ++ansiCount;
    const char* name = nullptr;
    if (count == ansiCount) {
        name = ToUtf8(wide[index]);
    } else if (wchar_t* fromAnsi = FromCodePage(CP_ACP, argv[index])) {
        name = ToUtf8(fromAnsi);
        std::free(fromAnsi);
    }
    return name != nullptr ? name : "";
}

namespace {

// A word that cmd would have expanded, were it a shell that did: one with
// * or ?, but for a name given whole after \\?\.
bool IsPattern(const wchar_t* word) {
    return std::wcsncmp(word, L"\\\\?\\", 4) != 0 && std::wcspbrk(word, L"*?") != nullptr;
}

// The length of the folder a word names before its last part: up to its
// last separator, or a drive's colon.
size_t FolderLength(const wchar_t* word) {
    size_t length = 0;
    for (size_t i = 0; word[i] != 0; ++i)
        if (word[i] == L'\\' || word[i] == L'/' || (i == 1 && word[i] == L':')) length = i + 1;
    return length;
}

// The files a pattern matches, each the pattern's folder and its name, in
// name order (the names' case aside, as the file system orders them).
void Matches(const wchar_t* pattern, std::vector<wchar_t*>* found) {
    const size_t folder = FolderLength(pattern);
    WIN32_FIND_DATAW data;
    const HANDLE search = FindFirstFileExW(pattern, FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return;
    const DWORD skipped = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    do {
        if ((data.dwFileAttributes & skipped) != 0) continue;
        const size_t length = std::wcslen(data.cFileName);
        wchar_t* name = static_cast<wchar_t*>(std::malloc((folder + length + 1) * sizeof(wchar_t)));
        if (name == nullptr) continue;
        std::memcpy(name, pattern, folder * sizeof(wchar_t));
        std::memcpy(name + folder, data.cFileName, (length + 1) * sizeof(wchar_t));
        found->push_back(name);
    } while (FindNextFileW(search, &data));
    FindClose(search);
    std::sort(found->begin(), found->end(), [](const wchar_t* a, const wchar_t* b) {
        return CompareStringOrdinal(a, -1, b, -1, TRUE) == CSTR_LESS_THAN;
    });
}

}  // namespace

void FileArguments(int argc, char** argv, int first, std::vector<const char*>* names) {
    for (int i = first; i < argc; ++i) {
        const char* word = FileArgument(argv, i);
        wchar_t* wide = FromCodePage(CP_UTF8, word);
        std::vector<wchar_t*> found;
        if (wide != nullptr && IsPattern(wide)) Matches(wide, &found);
        std::free(wide);
        if (found.empty()) names->push_back(word);
        for (wchar_t* name : found) {
            const char* utf8 = ToUtf8(name);
            if (utf8 != nullptr) names->push_back(utf8);
            std::free(name);
        }
    }
}

const char* ShownName(const char* name) {
    wchar_t* wide = FromCodePage(CP_UTF8, name);
    if (wide == nullptr) return name;
    // Each character on its own, so that one the code page cannot hold,
    // of one UTF-16 unit or of two, becomes one '?'.
    size_t units = 0;
    while (wide[units] != 0) ++units;
    char* shown = static_cast<char*>(std::malloc(2 * units + 1));  // at most two bytes a character
    size_t length = 0;
    for (size_t at = 0; shown != nullptr && at < units;) {
        const int size = wide[at] >= 0xD800 && wide[at] <= 0xDBFF && at + 1 < units ? 2 : 1;
        char bytes[8];
        BOOL defaulted = FALSE;
        const int got = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide + at, size, bytes, sizeof bytes,
                                            nullptr, &defaulted);
        if (got <= 0 || got > 2 || defaulted) {
            shown[length++] = '?';
        } else {
            std::memcpy(shown + length, bytes, static_cast<size_t>(got));
            length += static_cast<size_t>(got);
        }
        at += static_cast<size_t>(size);
    }
    std::free(wide);
    if (shown == nullptr) return name;
    shown[length] = '\0';
    return shown;
}

bool OutputIsConsole() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

bool WriteConsoleText(const char* text, size_t size) {
    std::fflush(stdout);
    const int units = MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(size), nullptr, 0);
    wchar_t* wide = units > 0 ? static_cast<wchar_t*>(std::malloc(static_cast<size_t>(units) * sizeof(wchar_t)))
                              : nullptr;
    bool written = size == 0;
    if (wide != nullptr && MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(size), wide, units) == units) {
        const HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
        DWORD done = 0;
        written = true;
        for (int at = 0; written && at < units; at += static_cast<int>(done))
            written = WriteConsoleW(console, wide + at, static_cast<DWORD>(units - at), &done, nullptr) && done > 0;
    }
    std::free(wide);
    return written;
}

// Standard output is in text mode, which would make each LF a CR LF:
// the bytes go out in binary mode, and the text mode comes back after.
bool WriteOutput(const char* bytes, size_t size) {
    if (std::fflush(stdout) != 0) return false;
    const int mode = _setmode(_fileno(stdout), _O_BINARY);
    const bool written = std::fwrite(bytes, 1, size, stdout) == size && std::fflush(stdout) == 0;
    if (mode != -1) _setmode(_fileno(stdout), mode);
    return written && std::ferror(stdout) == 0;
}

FILE* OpenFileToRead(const char* name) {
    wchar_t* wide = FromCodePage(CP_UTF8, name);
    if (wide == nullptr) return nullptr;
    FILE* file = _wfopen(wide, L"rb");
    std::free(wide);
    return file;
}
