// A fault layer for the Windows build, linked into a copy of varnex: before
// the program starts, it points the program's import of one platform call
// at a stand-in that fails, as the variable VARNEX_FAULT says:
//   CALL:ERROR        the call does nothing and fails with that error
//   CALL:ERROR:done   the call is made, then reports that failure
// A call that the program finds through GetProcAddress instead is given
// the stand-in there. A call this layer has no stand-in for ends the
// program at once with code 99.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

DWORD error = 0;
bool made = false;  // the stand-in makes the real call first
void* real = nullptr;
char failing[64];
void* standInOfFailing = nullptr;
decltype(&GetProcAddress) realGetProcAddress = nullptr;

template <typename Call>
Call Real() {
    return reinterpret_cast<Call>(real);
}

BOOL WINAPI FailMoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
    if (made) Real<decltype(&MoveFileExW)>()(from, to, flags);
    SetLastError(error);
    return FALSE;
}

BOOL WINAPI FailFlushFileBuffers(HANDLE file) {
    if (made) Real<decltype(&FlushFileBuffers)>()(file);
    SetLastError(error);
    return FALSE;
}

BOOL WINAPI FailSetFileInformationByHandle(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info, DWORD size) {
    if (made) Real<decltype(&SetFileInformationByHandle)>()(file, kind, info, size);
    SetLastError(error);
    return FALSE;
}

BOOL WINAPI FailGetKernelObjectSecurity(HANDLE object, SECURITY_INFORMATION which, PSECURITY_DESCRIPTOR descriptor,
                                        DWORD size, LPDWORD needed) {
    if (made) Real<decltype(&GetKernelObjectSecurity)>()(object, which, descriptor, size, needed);
    SetLastError(error);
    return FALSE;
}

BOOL WINAPI FailSetKernelObjectSecurity(HANDLE object, SECURITY_INFORMATION which, PSECURITY_DESCRIPTOR descriptor) {
    if (made) Real<decltype(&SetKernelObjectSecurity)>()(object, which, descriptor);
    SetLastError(error);
    return FALSE;
}

FARPROC WINAPI FindWithFault(HMODULE module, LPCSTR name) {
    const FARPROC found = realGetProcAddress(module, name);
    if (found == nullptr || reinterpret_cast<ULONG_PTR>(name) >> 16 == 0 || std::strcmp(name, failing) != 0)
        return found;
    real = reinterpret_cast<void*>(found);
    return reinterpret_cast<FARPROC>(standInOfFailing);
}

struct StandIn {
    const char* call;
    void* function;
};

const StandIn kStandIns[] = {
    {"MoveFileExW", reinterpret_cast<void*>(&FailMoveFileExW)},
    {"FlushFileBuffers", reinterpret_cast<void*>(&FailFlushFileBuffers)},
    {"SetFileInformationByHandle", reinterpret_cast<void*>(&FailSetFileInformationByHandle)},
    {"GetKernelObjectSecurity", reinterpret_cast<void*>(&FailGetKernelObjectSecurity)},
    {"SetKernelObjectSecurity", reinterpret_cast<void*>(&FailSetKernelObjectSecurity)},
};

// Points the program's import of `call` at `function`, keeping the real
// one in `*kept`; false when the program imports no such call.
bool Redirect(const char* call, void* function, void** kept) {
    unsigned char* base = reinterpret_cast<unsigned char*>(GetModuleHandleW(nullptr));
    const IMAGE_NT_HEADERS* headers =
        reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (const IMAGE_IMPORT_DESCRIPTOR* dll =
             reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         imports.VirtualAddress != 0 && dll->Name != 0; ++dll) {
        const IMAGE_THUNK_DATA* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(
            base + (dll->OriginalFirstThunk != 0 ? dll->OriginalFirstThunk : dll->FirstThunk));
        IMAGE_THUNK_DATA* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const IMAGE_IMPORT_BY_NAME* named =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(named->Name), call) != 0) continue;
            DWORD protection;
            if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection))
                return false;
            *kept = reinterpret_cast<void*>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(function);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
            return true;
        }
    }
    return false;
}

bool Install() {
    char fault[128];
    const DWORD length = GetEnvironmentVariableA("VARNEX_FAULT", fault, sizeof fault);
    if (length == 0 || length >= sizeof fault) return false;
    char* colon = std::strchr(fault, ':');
    if (colon == nullptr) return false;
    *colon = '\0';
    char* end = nullptr;
    error = std::strtoul(colon + 1, &end, 10);
    made = std::strcmp(end, ":done") == 0;
    for (const StandIn& standIn : kStandIns) {
        if (std::strcmp(standIn.call, fault) != 0) continue;
        if (Redirect(standIn.call, standIn.function, &real)) return true;
        void* found = nullptr;
        std::snprintf(failing, sizeof failing, "%s", fault);
        standInOfFailing = standIn.function;
        if (Redirect("GetProcAddress", reinterpret_cast<void*>(&FindWithFault), &found)) {
            realGetProcAddress = reinterpret_cast<decltype(&GetProcAddress)>(found);
            return true;
        }
    }
    std::fprintf(stderr, "call_faults: the program imports no %s that this layer can fail\n", fault);
    std::exit(99);
}

const bool installed = Install();

}  // namespace
