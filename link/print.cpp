#include "print.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "startup.h"

namespace {

// How the link object gets a link file, each read once: a file on a disk
// it opens by its name, as the shell opens a link (a relative target is
// the link's folder's); anything else, a pipe, a FIFO, a device, is read
// here as a stream, and the object loads its bytes.
struct LinkSource {
    bool onDisk;
    const WCHAR* name;
    const unsigned char* bytes;
    size_t size;
};

// Whether the file can be read, and holds at most the limit: a file on a
// disk by its size, anything else by reading it, at most the limit and
// one byte more, which tells a larger one from one of the limit. A
// device that never ends is read no further.
ReadResult OpenLinkFile(const char* path, const WCHAR* widePath, unsigned char* bytes, LinkSource* source) {
    FILE* file = OpenFileToRead(path);
    if (file == nullptr) return kLinkUnreadable;
    WIN32_FILE_ATTRIBUTE_DATA data;
    source->onDisk = GetFileAttributesExW(widePath, GetFileExInfoStandard, &data) != FALSE &&
                     (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
    source->name = widePath;
    source->bytes = bytes;
    source->size = 0;
    bool failed = false, larger = false;
    if (source->onDisk) {
        larger = data.nFileSizeHigh != 0 || data.nFileSizeLow > kShortcutReadLimit;
    } else {
        std::setvbuf(file, nullptr, _IONBF, 0);  // so that no byte past the limit is read
        source->size = std::fread(bytes, 1, kShortcutReadLimit + 1, file);
        failed = std::ferror(file) != 0;
        larger = source->size > kShortcutReadLimit;
    }
    std::fclose(file);
    return failed ? kLinkUnreadable : larger ? kLinkNotAShortcut : kLinkRead;
}

// Has the link object load the link, by its name or from its bytes.
HRESULT Load(IShellLinkW* link, const LinkSource& source) {
    if (source.onDisk) {
        IPersistFile* file = nullptr;
        HRESULT result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
        if (SUCCEEDED(result)) {
            result = file->Load(source.name, STGM_READ);
            file->Release();
        }
        return result;
    }
    return LoadLinkBytes(link, source.bytes, source.size);
}

// The path of an environment block, its UTF-16 copy where it holds one.
void BlockPath(IShellLinkDataList* list, DWORD signature, WCHAR* path) {
    void* block = nullptr;
    if (FAILED(list->CopyDataBlock(signature, &block)) || block == nullptr) return;
    const EXP_SZ_LINK* copy = static_cast<const EXP_SZ_LINK*>(block);
    WCHAR wide[MAX_PATH + 1];
    std::memcpy(wide, copy->swzTarget, sizeof copy->swzTarget);
    wide[MAX_PATH] = 0;
    char ansi[MAX_PATH + 1];
    std::memcpy(ansi, copy->szTarget, sizeof copy->szTarget);
    ansi[MAX_PATH] = '\0';
    if (wide[0] != 0)
        std::memcpy(path, wide, sizeof wide);
    else if (ansi[0] != '\0' && MultiByteToWideChar(CP_ACP, 0, ansi, -1, path, static_cast<int>(kLinkStringUnits)) == 0)
        path[0] = 0;
    LocalFree(block);
}

}  // namespace

namespace {

// Whether the link's ID list, where its flags say it has one, lies within
// the file and its items end within the list. The platform's object is
// not given one that does not: Wine's walks an item list past its end,
// into whatever memory follows it.
bool IdListFits(const unsigned char* bytes, size_t size) {
    const size_t kFlagsAt = 0x14, kListAt = 0x4C;
    if (size < kListAt || (bytes[kFlagsAt] & 0x01) == 0) return true;  // a short header is the object's to refuse
    if (size < kListAt + 2) return false;
    const size_t end = kListAt + 2 + (bytes[kListAt] | static_cast<size_t>(bytes[kListAt + 1]) << 8);
    if (end > size) return false;
    for (size_t at = kListAt + 2; at + 2 <= end;) {
        const size_t item = bytes[at] | static_cast<size_t>(bytes[at + 1]) << 8;
        if (item == 0) return true;
        if (item < 2 || item > end - at) return false;
        at += item;
    }
    return false;
}

}  // namespace

HRESULT LoadLinkBytes(IShellLinkW* link, const unsigned char* bytes, size_t size) {
    if (!IdListFits(bytes, size)) return E_FAIL;
    IPersistStream* persist = nullptr;
    HRESULT result = link->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist));
    if (SUCCEEDED(result)) {
        IStream* stream = SHCreateMemStream(bytes, static_cast<UINT>(size));
        result = stream != nullptr ? persist->Load(stream) : E_OUTOFMEMORY;
        if (stream != nullptr) stream->Release();
        persist->Release();
    }
    return result;
}

HRESULT LinkProperties(IShellLinkW* link, ShortcutProperties* p, DWORD* attributes) {
    const int size = static_cast<int>(kLinkStringUnits);
    for (WCHAR* text : {p->target, p->description, p->workingFolder, p->arguments, p->iconFile}) text[0] = 0;
    WIN32_FIND_DATAW found = {};
    HRESULT result = link->GetPath(p->target, size, &found, SLGP_RAWPATH);  // S_FALSE: no path
    if (SUCCEEDED(result)) result = link->GetDescription(p->description, size);
    if (SUCCEEDED(result)) result = link->GetWorkingDirectory(p->workingFolder, size);
    if (SUCCEEDED(result)) result = link->GetArguments(p->arguments, size);
    if (SUCCEEDED(result)) result = link->GetIconLocation(p->iconFile, size, &p->iconIndex);
    if (SUCCEEDED(result)) result = link->GetShowCmd(&p->showCommand);
    if (SUCCEEDED(result)) result = link->GetHotkey(&p->hotKey);
    if (FAILED(result)) return result;
    // The flags and the blocks, where the data list is there to tell them.
    IShellLinkDataList* list = nullptr;
    DWORD flags = 0;
    if (SUCCEEDED(link->QueryInterface(IID_IShellLinkDataList, reinterpret_cast<void**>(&list)))) {
        if (FAILED(list->GetFlags(&flags))) flags = 0;
        if (flags & SLDF_HAS_EXP_SZ) BlockPath(list, EXP_SZ_LINK_SIG, p->target);
        if (flags & SLDF_HAS_EXP_ICON_SZ) BlockPath(list, EXP_SZ_ICON_SIG, p->iconFile);
        list->Release();
    }
    p->runAsAdministrator = (flags & SLDF_RUNAS_USER) != 0;
    *attributes = found.dwFileAttributes;
    return S_OK;
}

namespace {

// The properties as --print gives them: a folder's path ends with a
// separator, so that it is made a folder again.
HRESULT GetProperties(IShellLinkW* link, ShortcutProperties* p) {
    DWORD attributes = 0;
    const HRESULT result = LinkProperties(link, p, &attributes);
    if (FAILED(result)) return result;
    size_t length = 0;
    while (p->target[length] != 0) ++length;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && length > 0 && length + 1 < kLinkStringUnits &&
        p->target[length - 1] != '\\' && p->target[length - 1] != '/') {
        p->target[length] = '\\';
        p->target[length + 1] = 0;
    }
    return S_OK;
}

}  // namespace

ReadResult ReadShortcut(const char* path, ShortcutProperties* properties) {
    static WCHAR widePath[32768];
    if (MultiByteToWideChar(CP_UTF8, 0, path, -1, widePath, static_cast<int>(sizeof widePath / sizeof widePath[0])) == 0)
        return kLinkUnreadable;
    static unsigned char bytes[kShortcutReadLimit + 1];
    LinkSource source;
    const ReadResult readable = OpenLinkFile(path, widePath, bytes, &source);
    if (readable != kLinkRead) return readable;
    CoInitialize(nullptr);
    IShellLinkW* link = nullptr;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                      reinterpret_cast<LPVOID*>(&link));
    if (SUCCEEDED(result)) {
        result = Load(link, source);
        if (SUCCEEDED(result)) result = GetProperties(link, properties);
        link->Release();
    }
    CoUninitialize();
    return SUCCEEDED(result) ? kLinkRead : kLinkNotAShortcut;
}

bool WriteParamsText(const WCHAR* text, size_t units) {
    static char bytes[3 * kParamsTextUnits + 3];
    const int length = static_cast<int>(units);
    if (units == 0) return WriteOutput("", 0);
    // A console shows every character through its wide interface.
    int size = WideCharToMultiByte(CP_UTF8, 0, text, length, bytes, sizeof bytes, nullptr, nullptr);
    if (size <= 0) return false;
    if (OutputIsConsole()) return WriteConsoleText(bytes, static_cast<size_t>(size));
    BOOL defaulted = FALSE;
    const int ansi =
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, length, bytes + 3, sizeof bytes - 3, nullptr, &defaulted);
    if (ansi > 0 && !defaulted && ansi == length) return WriteOutput(bytes + 3, static_cast<size_t>(ansi));
    size = WideCharToMultiByte(CP_UTF8, 0, text, length, bytes + 3, sizeof bytes - 3, nullptr, nullptr);
    if (size <= 0) return false;
    std::memcpy(bytes, "\xEF\xBB\xBF", 3);
    return WriteOutput(bytes, static_cast<size_t>(size) + 3);
}
