// COM and the shell's link object, standing in for the Windows shell: the
// object keeps the properties it is given, and Save writes them as a shell
// link file.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "codepage.h"
#include "ending.h"
#include "shell_api.h"
#include "shell_link_file.h"
#include "shell_link_reader.h"

namespace {

const HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);

int initialized = 0;

HRESULT FromErrno(int error) {
    switch (error) {
    case 0:
        return S_OK;
    case ENOENT:
    case ENOTDIR:
        return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    case ENOSPC:
    case EDQUOT:
        return HRESULT_FROM_WIN32(ERROR_DISK_FULL);
    case ENAMETOOLONG:
        return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    default:
        return E_FAIL;
    }
}

// Syncs a folder, so that a file renamed into it is there after a crash.
int SyncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int error = fsync(fd) == 0 ? 0 : errno;
    close(fd);
    // A file system that cannot sync a folder keeps nothing to sync.
    return error == EINVAL ? 0 : error;
}

// Creates the temporary file in `folder`, its name in *name: a signal
// that ends the program while it exists removes it first, so that only
// the old link or the new one is left (startup/ending.h).
int CreateTemp(const std::string& folder, std::string* name) {
    *name = folder + "/.lnk-XXXXXX";
    HoldEndings();
    const int fd = mkstemp(&(*name)[0]);
    const int error = errno;
    RemoveOnEnding(fd >= 0 ? name->c_str() : nullptr);
    LetEndings();
    errno = error;
    return fd;
}

// Renames the temporary file into place, or removes it; either way it is
// gone by the time a signal can end the program again.
int ReplaceWithTemp(const std::string& temp, const std::string& path, int error) {
    HoldEndings();
    if (error == 0 && rename(temp.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) unlink(temp.c_str());
    RemoveOnEnding(nullptr);
    LetEndings();
    return error;
}

// Writes `bytes` to a new file beside `path` and renames it into place, so
// that a failure leaves no half-written file and an existing one intact;
// success means that the file and its name are on the disk.
HRESULT ReplaceFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : path.substr(0, slash);
    CatchEndings();
    std::string temp;
    const int fd = CreateTemp(folder, &temp);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        const mode_t mask = umask(0);
        umask(mask);
        if (fchmod(fd, 0666 & ~mask) != 0) error = errno;
        for (size_t done = 0; error == 0 && done < bytes.size();) {
            const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
            if (put < 0 && errno != EINTR) error = errno;
            if (put > 0) done += static_cast<size_t>(put);
        }
        if (error == 0 && fsync(fd) != 0) error = errno;
        if (close(fd) != 0 && error == 0) error = errno;
        error = ReplaceWithTemp(temp, path, error);
    }
    RestoreEndings();
    if (error != 0) return FromErrno(error);
    return FromErrno(SyncFolder(folder));
}

// The most UTF-16 units of a string property: the shell's own limit for
// the arguments and the icon location; for the target, the description
// and the working folder what Windows reads of them, so that no link
// written here is read otherwise (MAX_PATH with the terminator).
const size_t kLongestText = INFOTIPSIZE;
const size_t kLongestRead = MAX_PATH - 1;

// Sets a string property of at most `longest` characters, counted as
// UTF-16 units.
HRESULT Keep(std::string* property, LPCSTR value, size_t longest = kLongestText) {
    if (value == nullptr) return E_INVALIDARG;
    if (Utf8ToUtf16(value, std::strlen(value)).size() > longest) return E_INVALIDARG;
    try {
        property->assign(value);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// The same from UTF-16.
HRESULT KeepWide(std::string* property, LPCWSTR value, size_t longest = kLongestText) {
    if (value == nullptr) return E_INVALIDARG;
    try {
        return Keep(property, Utf16ToUtf8(value).c_str(), longest);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Copies a property into a caller's buffer of `size` UTF-16 units, cut to
// fit with its NUL.
HRESULT Give(const std::string& property, LPWSTR out, int size) {
    if (out == nullptr || size <= 0) return E_INVALIDARG;
    try {
        const std::u16string text = Utf8ToUtf16(property.data(), property.size());
        const size_t units = text.size() < static_cast<size_t>(size) ? text.size() : static_cast<size_t>(size) - 1;
        std::memcpy(out, text.data(), units * sizeof(WCHAR));
        out[units] = 0;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// The bytes of the file at `path`, at most one more than `limit`; false
// when it cannot be read.
bool ReadAtMost(const std::string& path, size_t limit, std::vector<unsigned char>* bytes) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // In chunks, so that a small link touches no more memory than it takes.
    unsigned char chunk[65536];
    bytes->clear();
    bool failed = false;
    while (bytes->size() <= limit) {
        const size_t want = std::min(sizeof chunk, limit + 1 - bytes->size());
        const ssize_t got = read(fd, chunk, want);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            failed = got < 0;
            break;
        }
        bytes->insert(bytes->end(), chunk, chunk + got);
    }
    close(fd);
    return !failed;
}

// A reference of an object of ours let go: the object is deleted with the
// last. Returns how many are left.
template <typename Object>
ULONG Released(Object* object, ULONG* references) {
    const ULONG left = --*references;
    if (left == 0) delete object;
    return left;
}

// A stream of bytes in memory, read from its start.
struct MemoryStream final : IStream {
    ULONG references = 1;
    std::vector<unsigned char> bytes;
    size_t at = 0;

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (!(iid == IID_IUnknown)) return E_NOINTERFACE;
        *object = static_cast<IStream*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++references; }
    ULONG Release() override { return Released(this, &references); }
    // S_FALSE when fewer bytes are left than were asked for.
    HRESULT Read(void* data, ULONG size, ULONG* read) override {
        if (data == nullptr) return E_POINTER;
        const size_t count = at < bytes.size() ? std::min<size_t>(size, bytes.size() - at) : 0;
        if (count > 0) std::memcpy(data, bytes.data() + at, count);
        at += count;
        if (read != nullptr) *read = static_cast<ULONG>(count);
        return count == size ? S_OK : S_FALSE;
    }
    // Over the bytes from where the stream is, and on past their end.
    HRESULT Write(const void* data, ULONG size, ULONG* written) override {
        if (data == nullptr) return E_POINTER;
        try {
            if (bytes.size() < at + size) bytes.resize(at + size);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        std::memcpy(bytes.data() + at, data, size);
        at += size;
        if (written != nullptr) *written = size;
        return S_OK;
    }
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
        const int64_t from = origin == STREAM_SEEK_SET   ? 0
                             : origin == STREAM_SEEK_CUR ? static_cast<int64_t>(at)
                             : origin == STREAM_SEEK_END ? static_cast<int64_t>(bytes.size())
                                                         : -1;
        if (from < 0 || from + move.QuadPart < 0) return E_INVALIDARG;
        at = static_cast<size_t>(from + move.QuadPart);
        if (position != nullptr) position->QuadPart = at;
        return S_OK;
    }
};

// The bytes of a stream, at most one more than `limit`.
HRESULT ReadStream(IStream* stream, size_t limit, std::vector<unsigned char>* bytes) {
    unsigned char chunk[65536];
    bytes->clear();
    while (bytes->size() <= limit) {
        ULONG got = 0;
        const HRESULT result =
            stream->Read(chunk, static_cast<ULONG>(std::min(sizeof chunk, limit + 1 - bytes->size())), &got);
        if (FAILED(result)) return result;
        if (got == 0) break;
        bytes->insert(bytes->end(), chunk, chunk + got);
    }
    return S_OK;
}

// An environment block as CopyDataBlock gives it, in memory that
// LocalFree frees.
HRESULT CopyBlock(DWORD signature, const std::string& path, void** block) {
    EXP_SZ_LINK* copy = static_cast<EXP_SZ_LINK*>(std::calloc(1, sizeof(EXP_SZ_LINK)));
    if (copy == nullptr) return E_OUTOFMEMORY;
    copy->cbSize = sizeof(EXP_SZ_LINK);
    copy->dwSignature = signature;
    const std::string ansi = Utf8ToWindows1252(path.c_str());
    std::memcpy(copy->szTarget, ansi.data(), ansi.size() < MAX_PATH ? ansi.size() : MAX_PATH - 1);
    const std::u16string wide = Utf8ToUtf16(path.data(), path.size());
    std::memcpy(copy->swzTarget, wide.data(), (wide.size() < MAX_PATH ? wide.size() : MAX_PATH - 1) * sizeof(WCHAR));
    *block = copy;
    return S_OK;
}

// The link object: its string properties set through either interface,
// kept as UTF-8, or those of a file it has loaded.
struct ShellLink final : IShellLinkA, IShellLinkW, IShellLinkDataList, IPersistFile, IPersistStream {
    ULONG references = 1;
    ShellLinkFields fields;
    uint32_t loadedFlags = 0;       // the LinkFlags of a file loaded
    uint32_t loadedAttributes = 0;  // and the target's attributes it holds
    std::string targetBlock, iconBlock;
    std::u16string currentFile;
    // A file loaded: its bytes, where its parts lie, and which of its
    // properties were set since, so that a save keeps the rest as it was.
    bool loaded = false;
    std::vector<unsigned char> loadedBytes;
    ShellLinkLayout layout;
    unsigned changes = 0;

    // A property set: the part of a file loaded that it was is made anew.
    HRESULT Set(HRESULT result, ShellLinkChange change) {
        if (SUCCEEDED(result)) changes |= change;
        if (SUCCEEDED(result) && change == kTargetSet) targetBlock.clear();
        if (SUCCEEDED(result) && change == kIconLocationSet) iconBlock.clear();
        return result;
    }
    // The bytes a save writes.
    std::vector<unsigned char> Bytes() const {
        return loaded ? EncodeChangedShellLink(loadedBytes.data(), layout, fields, changes) : EncodeShellLink(fields);
    }

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IShellLinkA) {
            *object = static_cast<IShellLinkA*>(this);
        } else if (iid == IID_IShellLinkW) {
            *object = static_cast<IShellLinkW*>(this);
        } else if (iid == IID_IShellLinkDataList) {
            *object = static_cast<IShellLinkDataList*>(this);
        } else if (iid == IID_IPersistFile) {
            *object = static_cast<IPersistFile*>(this);
        } else if (iid == IID_IPersistStream) {
            *object = static_cast<IPersistStream*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++references; }
    ULONG Release() override { return Released(this, &references); }

    HRESULT SetPath(LPCSTR file) override { return Set(Keep(&fields.target, file, kLongestRead), kTargetSet); }
    HRESULT SetDescription(LPCSTR name) override {
        return Set(Keep(&fields.description, name, kLongestRead), kDescriptionSet);
    }
    HRESULT SetWorkingDirectory(LPCSTR dir) override {
        return Set(Keep(&fields.workingDirectory, dir, kLongestRead), kWorkingDirectorySet);
    }
    HRESULT SetIconLocation(LPCSTR iconPath, int icon) override {
        fields.iconIndex = icon;
        return Set(Keep(&fields.iconLocation, iconPath), kIconLocationSet);
    }
    HRESULT SetArguments(LPCSTR args) override { return Set(Keep(&fields.arguments, args), kArgumentsSet); }

    HRESULT SetPath(LPCWSTR file) override { return Set(KeepWide(&fields.target, file, kLongestRead), kTargetSet); }
    HRESULT SetDescription(LPCWSTR name) override {
        return Set(KeepWide(&fields.description, name, kLongestRead), kDescriptionSet);
    }
    HRESULT SetWorkingDirectory(LPCWSTR dir) override {
        return Set(KeepWide(&fields.workingDirectory, dir, kLongestRead), kWorkingDirectorySet);
    }
    HRESULT SetIconLocation(LPCWSTR iconPath, int icon) override {
        fields.iconIndex = icon;
        return Set(KeepWide(&fields.iconLocation, iconPath), kIconLocationSet);
    }
    HRESULT SetArguments(LPCWSTR args) override { return Set(KeepWide(&fields.arguments, args), kArgumentsSet); }

    // The getters. The path as stored (SLGP_RAWPATH) is the environment
    // block's, where there is one; this object expands no variable. The
    // target's data are the attributes a file loaded holds.
    HRESULT GetPath(LPWSTR file, int size, WIN32_FIND_DATAW* data, DWORD flags) override {
        if (data != nullptr) {
            *data = {};
            data->dwFileAttributes = loadedAttributes;
        }
        return Give((flags & SLGP_RAWPATH) != 0 && !targetBlock.empty() ? targetBlock : fields.target, file, size);
    }
    // The ID list of a file loaded, as long as its target is not set: a
    // copy, its items and the terminator, which CoTaskMemFree frees.
    HRESULT GetIDList(PIDLIST_ABSOLUTE* list) override {
        if (list == nullptr) return E_POINTER;
        *list = nullptr;
        if (!loaded || layout.idList.size < 4 || (changes & kTargetSet) != 0) return S_FALSE;
        void* copy = std::malloc(layout.idList.size - 2);
        if (copy == nullptr) return E_OUTOFMEMORY;
        std::memcpy(copy, loadedBytes.data() + layout.idList.at + 2, layout.idList.size - 2);
        *list = static_cast<PIDLIST_ABSOLUTE>(copy);
        return S_OK;
    }
    HRESULT GetDescription(LPWSTR name, int size) override { return Give(fields.description, name, size); }
    HRESULT GetWorkingDirectory(LPWSTR dir, int size) override { return Give(fields.workingDirectory, dir, size); }
    HRESULT GetArguments(LPWSTR args, int size) override { return Give(fields.arguments, args, size); }
    HRESULT GetIconLocation(LPWSTR iconPath, int size, int* icon) override {
        if (icon == nullptr) return E_POINTER;
        *icon = fields.iconIndex;
        return Give(fields.iconLocation, iconPath, size);
    }
    HRESULT GetShowCmd(int* showCmd) override {
        if (showCmd == nullptr) return E_POINTER;
        *showCmd = fields.showCommand;
        return S_OK;
    }
    HRESULT GetHotkey(WORD* hotkey) override {
        if (hotkey == nullptr) return E_POINTER;
        *hotkey = fields.hotKey;
        return S_OK;
    }

    // The window state and the hot key the format holds.
    HRESULT SetShowCmd(int showCmd) override {
        if (showCmd != SW_SHOWNORMAL && showCmd != SW_SHOWMAXIMIZED && showCmd != SW_SHOWMINNOACTIVE)
            return E_INVALIDARG;
        fields.showCommand = showCmd;
        return S_OK;
    }
    HRESULT SetHotkey(WORD hotkey) override {
        fields.hotKey = hotkey;
        return S_OK;
    }

    // Of the data list's flags, the object keeps those the writer has;
    // a file loaded gives its own.
    HRESULT GetFlags(DWORD* flags) override {
        if (flags == nullptr) return E_POINTER;
        *flags = (loadedFlags & ~SLDF_RUNAS_USER) | (fields.runAsUser ? SLDF_RUNAS_USER : 0);
        return S_OK;
    }
    HRESULT SetFlags(DWORD flags) override {
        if ((flags & ~SLDF_RUNAS_USER) != 0) return E_INVALIDARG;
        fields.runAsUser = (flags & SLDF_RUNAS_USER) != 0;
        return S_OK;
    }
    HRESULT CopyDataBlock(DWORD signature, void** block) override {
        if (block == nullptr) return E_POINTER;
        *block = nullptr;
        const std::string* path = signature == EXP_SZ_LINK_SIG ? &targetBlock
                                  : signature == EXP_SZ_ICON_SIG ? &iconBlock
                                                                 : nullptr;
        if (path == nullptr || path->empty()) return E_FAIL;
        return CopyBlock(signature, *path, block);
    }

    // Takes what the bytes of a link file hold: E_FAIL when they are no
    // link, or more than kShellLinkReadLimit.
    HRESULT LoadBytes(const std::vector<unsigned char>& bytes) {
        ShellLinkContents contents;
        if (bytes.size() > kShellLinkReadLimit || !DecodeShellLink(bytes.data(), bytes.size(), &contents))
            return E_FAIL;
        fields = contents.fields;
        loadedFlags = contents.flags;
        loadedAttributes = contents.attributes;
        targetBlock = contents.targetBlock;
        iconBlock = contents.iconBlock;
        loadedBytes = bytes;
        layout = contents.layout;
        loaded = true;
        changes = 0;
        return S_OK;
    }

    // Reads a link file, at most its first kShellLinkReadLimit bytes and
    // one more.
    HRESULT Load(LPCOLESTR fileName, DWORD) override {
        if (fileName == nullptr) return E_INVALIDARG;
        try {
            std::vector<unsigned char> bytes;
            if (!ReadAtMost(Utf16ToUtf8(fileName, kEscapeInvalid), kShellLinkReadLimit, &bytes))
                return FromErrno(errno);
            const HRESULT result = LoadBytes(bytes);
            if (SUCCEEDED(result)) currentFile = fileName;
            return result;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    // The same from a stream, read to its end or one byte past the limit.
    HRESULT Load(IStream* stream) override {
        if (stream == nullptr) return E_POINTER;
        try {
            std::vector<unsigned char> bytes;
            const HRESULT result = ReadStream(stream, kShellLinkReadLimit, &bytes);
            return FAILED(result) ? result : LoadBytes(bytes);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    HRESULT Save(LPCOLESTR fileName, BOOL remember) override {
        if (fileName == nullptr) return E_INVALIDARG;
        try {
            const HRESULT result = ReplaceFile(Utf16ToUtf8(fileName, kEscapeInvalid), Bytes());
            if (SUCCEEDED(result) && remember) currentFile = fileName;
            return result;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    // The bytes of the link into a stream, from where it is.
    HRESULT Save(IStream* stream, BOOL) override {
        if (stream == nullptr) return E_POINTER;
        try {
            const std::vector<unsigned char> bytes = Bytes();
            ULONG written = 0;
            const HRESULT result = stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
            return FAILED(result) ? result : written == bytes.size() ? S_OK : E_FAIL;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
};

}  // namespace

IStream* SHCreateMemStream(const BYTE* bytes, UINT size) {
    MemoryStream* stream = new (std::nothrow) MemoryStream;
    if (stream == nullptr) return nullptr;
    try {
        if (bytes != nullptr) stream->bytes.assign(bytes, bytes + size);
    } catch (const std::bad_alloc&) {
        delete stream;
        return nullptr;
    }
    return stream;
}

HLOCAL LocalFree(HLOCAL memory) {
    std::free(memory);
    return nullptr;
}

void CoTaskMemFree(LPVOID memory) { std::free(memory); }

HRESULT CoInitialize(LPVOID) {
    return initialized++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
    if (initialized > 0) --initialized;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD, REFIID iid, LPVOID* object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (initialized == 0) return CO_E_NOTINITIALIZED;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    if (!(clsid == CLSID_ShellLink)) return REGDB_E_CLASSNOTREG;
    ShellLink* link = new (std::nothrow) ShellLink;
    if (link == nullptr) return E_OUTOFMEMORY;
    const HRESULT result = link->QueryInterface(iid, object);
    link->Release();
    return result;
}
