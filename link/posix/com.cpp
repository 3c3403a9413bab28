// COM and the shell's link object, standing in for the Windows shell: the
// object keeps the properties it is given, and Save writes them as a shell
// link file.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "codepage.h"
#include "shell_api.h"
#include "shell_link_file.h"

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

// Writes `bytes` to a new file beside `path` and renames it into place, so
// that a failure leaves no half-written file and an existing one intact;
// success means that the file and its name are on the disk.
HRESULT ReplaceFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : path.substr(0, slash);
    std::string temp = folder + "/.lnk-XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return FromErrno(errno);
    const mode_t mask = umask(0);
    umask(mask);
    int error = fchmod(fd, 0666 & ~mask) == 0 ? 0 : errno;
    for (size_t done = 0; error == 0 && done < bytes.size();) {
        const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno != EINTR) error = errno;
        if (put > 0) done += static_cast<size_t>(put);
    }
    if (error == 0 && fsync(fd) != 0) error = errno;
    if (close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && rename(temp.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        unlink(temp.c_str());
        return FromErrno(error);
    }
    return FromErrno(SyncFolder(folder));
}

// Sets a string property; the shell's own limit for the longest of them.
HRESULT Keep(std::string* property, LPCSTR value) {
    if (value == nullptr) return E_INVALIDARG;
    if (std::strlen(value) > static_cast<size_t>(INFOTIPSIZE)) return E_INVALIDARG;
    try {
        property->assign(value);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

struct ShellLink final : IShellLinkA, IPersistFile {
    ULONG references = 1;
    ShellLinkFields fields;
    std::u16string currentFile;

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IShellLinkA) {
            *object = static_cast<IShellLinkA*>(this);
        } else if (iid == IID_IPersistFile) {
            *object = static_cast<IPersistFile*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++references; }
    ULONG Release() override {
        const ULONG left = --references;
        if (left == 0) delete this;
        return left;
    }

    HRESULT SetPath(LPCSTR file) override { return Keep(&fields.target, file); }
    HRESULT SetDescription(LPCSTR name) override { return Keep(&fields.description, name); }
    HRESULT SetWorkingDirectory(LPCSTR dir) override {
        return Keep(&fields.workingDirectory, dir);
    }
    HRESULT SetIconLocation(LPCSTR iconPath, int icon) override {
        fields.iconIndex = icon;
        return Keep(&fields.iconLocation, iconPath);
    }

    HRESULT Save(LPCOLESTR fileName, BOOL remember) override {
        if (fileName == nullptr) return E_INVALIDARG;
        try {
            const HRESULT result = ReplaceFile(Utf16ToUtf8(fileName, kEscapeInvalid), EncodeShellLink(fields));
            if (SUCCEEDED(result) && remember) currentFile = fileName;
            return result;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
};

}  // namespace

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
