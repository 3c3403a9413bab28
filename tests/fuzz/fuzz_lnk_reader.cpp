// The reader of the POSIX link object's Load on arbitrary bytes, as any
// file may hold: it reads no byte outside them (the sanitizers see each
// one), and what it takes for a link gives strings that its bytes can
// hold, each well-formed UTF-8, and its own encoding reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "codepage.h"
#include "shell_link_file.h"
#include "shell_link_reader.h"
#include "well_formed_utf8.h"

namespace {

bool WellFormedText(const std::string& text) { return WellFormed(text) == text; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A block of exactly the input's size: a byte read past it is outside.
    const std::vector<unsigned char> bytes(data, data + size);
    static ShellLinkContents contents;
    if (!DecodeShellLink(bytes.data(), bytes.size(), &contents)) return 0;
    const ShellLinkContents& read = contents;
    const ShellLinkFields& f = read.fields;
    for (const std::string* text : {&f.target, &f.description, &f.workingDirectory, &f.arguments, &f.iconLocation,
                                    &read.targetBlock, &read.iconBlock})
        if (text->size() > 3 * size || !WellFormedText(*text)) std::abort();
    // What it read, written again, reads as it did: strings, numbers, flag;
    // where the link object takes it (strings of up to 1024 characters,
    // the target, the description and the working folder of up to 259).
    for (const std::string* text : {&f.arguments, &f.iconLocation})
        if (text->size() > 1024) return 0;
    for (const std::string* text : {&f.target, &f.description, &f.workingDirectory})
        if (Utf8ToUtf16(text->data(), text->size()).size() > 259) return 0;
    const std::vector<unsigned char> again = EncodeShellLink(f);
    ShellLinkContents reread;
    if (!DecodeShellLink(again.data(), again.size(), &reread)) std::abort();
    const ShellLinkFields& g = reread.fields;
    if (g.description != f.description || g.workingDirectory != f.workingDirectory || g.arguments != f.arguments ||
        g.iconLocation != f.iconLocation || g.iconIndex != f.iconIndex || g.hotKey != f.hotKey ||
        g.runAsUser != f.runAsUser)
        std::abort();
    return 0;
}
