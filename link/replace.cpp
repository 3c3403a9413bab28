#include "replace.h"

#include <cstring>

#include "print.h"
#include "shortcut_params.h"

namespace {

// The parts of a link file that name its target, by the flags of its
// header: an ID list, a LinkInfo, a relative path, an environment block.
const DWORD kTargetParts = 0x01 | 0x02 | 0x08 | 0x200;
const size_t kFlagsAt = 0x14;

size_t Units(const WCHAR* text) {
    size_t units = 0;
    while (text[units] != 0) ++units;
    return units;
}

bool Same(const WCHAR* a, const WCHAR* b) { return CompareStringOrdinal(a, -1, b, -1, FALSE) == CSTR_EQUAL; }
bool SameIgnoringCase(const WCHAR* a, const WCHAR* b) { return CompareStringOrdinal(a, -1, b, -1, TRUE) == CSTR_EQUAL; }

// `text` with every occurrence of OldString replaced, into `out` (room for
// `longest` units and the NUL); false where there is none, or where the
// text comes out as it was (a match in another case, NewString the same),
// so that a string is set only where it changes. *tooLong when a changed
// text would be longer than `longest`; a text left alone may be longer.
bool ReplaceAll(const WCHAR* text, const Replacement& r, size_t longest, WCHAR* out, bool* tooLong) {
    const size_t units = Units(text);
    size_t made = 0;
    bool found = false, full = false;
    for (size_t at = 0; at < units && !(full && found);) {
        const bool match = MatchesAt(text, units, at, r);
        const WCHAR* piece = match ? r.newText : text + at;
        const size_t pieceUnits = match ? r.newUnits : 1;
        found = found || match;
        full = full || made + pieceUnits > longest;
        if (!full) std::memcpy(out + made, piece, pieceUnits * sizeof(WCHAR));
        made += pieceUnits;
        at += match ? r.oldUnits : 1;
    }
    out[full ? 0 : made] = 0;
    *tooLong = found && full;
    return found && (full || !Same(out, text));
}

// The strings that are replaced: where the properties keep each, the most
// units it may hold, and its setter (the icon file's with the icon's
// index).
struct ReplacedString {
    WCHAR (ShortcutProperties::*text)[kLinkStringUnits];
    size_t longest;
    HRESULT (*set)(IShellLinkW* link, const WCHAR* text, int iconIndex);
};
const ReplacedString kReplaced[] = {
    {&ShortcutProperties::target, kPathLength, [](IShellLinkW* link, const WCHAR* text, int) { return link->SetPath(text); }},
    {&ShortcutProperties::iconFile, kPathLength,
     [](IShellLinkW* link, const WCHAR* text, int index) { return link->SetIconLocation(text, index); }},
    {&ShortcutProperties::workingFolder, kPathLength,
     [](IShellLinkW* link, const WCHAR* text, int) { return link->SetWorkingDirectory(text); }},
    {&ShortcutProperties::arguments, kLongTextLength,
     [](IShellLinkW* link, const WCHAR* text, int) { return link->SetArguments(text); }},
};
const size_t kReplacedCount = sizeof kReplaced / sizeof kReplaced[0];

// The properties that a link loaded again must give: the strings as set,
// the target as Windows compares paths (the object may take a path's
// case from the file system), and the numbers.
bool SameProperties(const ShortcutProperties& a, const ShortcutProperties& b) {
    return SameIgnoringCase(a.target, b.target) && Same(a.description, b.description) &&
           Same(a.workingFolder, b.workingFolder) && Same(a.arguments, b.arguments) && Same(a.iconFile, b.iconFile) &&
           a.iconIndex == b.iconIndex && a.showCommand == b.showCommand && a.hotKey == b.hotKey &&
           a.runAsAdministrator == b.runAsAdministrator;
}

HRESULT CreateLink(IShellLinkW** link) {
    return CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                            reinterpret_cast<LPVOID*>(link));
}

// Whether the object knows a target of the link: a path, or an ID list
// that it saves again.
bool KnowsTarget(IShellLinkW* link, const ShortcutProperties& properties) {
    if (properties.target[0] != 0) return true;
    PIDLIST_ABSOLUTE list = nullptr;
    const bool known = SUCCEEDED(link->GetIDList(&list)) && list != nullptr;
    CoTaskMemFree(list);
    return known;
}

// The link saved into a stream, its bytes into `out`.
ChangeResult SaveInto(IShellLinkW* link, unsigned char* out, size_t room, size_t* size) {
    IPersistStream* persist = nullptr;
    if (FAILED(link->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist)))) return kLinkNotSaved;
    IStream* stream = SHCreateMemStream(nullptr, 0);
    HRESULT result = stream != nullptr ? persist->Save(stream, TRUE) : E_OUTOFMEMORY;
    LARGE_INTEGER start;
    start.QuadPart = 0;
    if (SUCCEEDED(result)) result = stream->Seek(start, STREAM_SEEK_SET, nullptr);
    *size = 0;
    for (ULONG got = 1; SUCCEEDED(result) && got > 0 && *size <= room;) {
        unsigned char chunk[16384];
        got = 0;
        result = stream->Read(chunk, sizeof chunk, &got);
        if (SUCCEEDED(result) && got <= room - *size) std::memcpy(out + *size, chunk, got);
        *size += got;
    }
    if (stream != nullptr) stream->Release();
    persist->Release();
    return SUCCEEDED(result) && *size <= room ? kStringsChanged : kLinkNotSaved;
}

// The properties of the saved link, loaded again by another object.
bool ReadsAs(const unsigned char* bytes, size_t size, const ShortcutProperties& expected) {
    static ShortcutProperties again;
    IShellLinkW* link = nullptr;
    DWORD attributes = 0;
    bool same = SUCCEEDED(CreateLink(&link)) && SUCCEEDED(LoadLinkBytes(link, bytes, size)) &&
                SUCCEEDED(LinkProperties(link, &again, &attributes)) && SameProperties(again, expected);
    if (link != nullptr) link->Release();
    return same;
}

ChangeResult ChangeLoaded(IShellLinkW* link, const unsigned char* bytes, size_t size, const Replacement& replacement,
                          unsigned char* out, size_t room, size_t* outSize) {
    static ShortcutProperties properties;
    static WCHAR changed[kReplacedCount][kLongTextLength + 1];
    DWORD attributes = 0;
    if (FAILED(LoadLinkBytes(link, bytes, size)) || FAILED(LinkProperties(link, &properties, &attributes)))
        return kNoShellLink;
    bool found[kReplacedCount], any = false;
    for (size_t i = 0; i < kReplacedCount; ++i) {
        bool tooLong = false;
        found[i] = ReplaceAll(properties.*kReplaced[i].text, replacement, kReplaced[i].longest, changed[i], &tooLong);
        if (tooLong) return kStringTooLong;
        any = any || found[i];
    }
    if (!any) return kNothingMatched;
    const DWORD flags = size >= kFlagsAt + 4 ? bytes[kFlagsAt] | bytes[kFlagsAt + 1] << 8 : 0;
    if ((flags & kTargetParts) != 0 && !KnowsTarget(link, properties)) return kObjectWouldLoseIt;
    for (size_t i = 0; i < kReplacedCount; ++i) {
        if (!found[i]) continue;
        if (FAILED(kReplaced[i].set(link, changed[i], properties.iconIndex))) return kLinkNotSaved;
        std::memcpy(properties.*kReplaced[i].text, changed[i], (Units(changed[i]) + 1) * sizeof(WCHAR));
    }
    const ChangeResult saved = SaveInto(link, out, room, outSize);
    if (saved != kStringsChanged) return saved;
    return ReadsAs(out, *outSize, properties) ? kStringsChanged : kObjectWouldLoseIt;
}

}  // namespace

bool MatchesAt(const WCHAR* text, size_t units, size_t at, const Replacement& r) {
    return units - at >= r.oldUnits &&
           CompareStringOrdinal(text + at, static_cast<int>(r.oldUnits), r.oldText, static_cast<int>(r.oldUnits),
                                TRUE) == CSTR_EQUAL;
}

ChangeResult ChangeLinkStrings(const unsigned char* bytes, size_t size, const Replacement& replacement,
                               unsigned char* out, size_t room, size_t* outSize) {
    IShellLinkW* link = nullptr;
    if (FAILED(CreateLink(&link))) return kLinkNotSaved;
    const ChangeResult result = ChangeLoaded(link, bytes, size, replacement, out, room, outSize);
    link->Release();
    return result;
}
