// varnex: copies a file byte for byte, replacing every occurrence of a
// search string on the way.
//
//   varnex [OPTION]... InputFileName OutputFileName                      LF -> CR LF
//   varnex [OPTION]... InputFileName OutputFileName OldString            OldString -> CR LF
//   varnex [OPTION]... InputFileName OutputFileName OldString NewString  OldString -> NewString
//   varnex --to-crlf | --to-lf [OPTION]... InputFileName OutputFileName
//   varnex [OPTION]... --in-place FILE [OldString [NewString]]
//   varnex --info [--quiet] InputFileName
//   varnex --help | --version
#include <cinttypes>
#include <cstring>
#include <vector>

#include "console.h"
#include "file_io.h"
#include "messages.h"
#include "options.h"
#include "startup.h"
#include "window_loop.h"

namespace {

int Usage() {
    for (const char* line : kUsage) PrintLine("%s", line);
    return kUsageCode;
}

// A command line with options that makes none of their forms.
int OptionUsage() {
    for (const char* line : kOptionForms) PrintLine("%s", line);
    return kUsageCode;
}

int Help(bool outputOpen) {
    for (const char* line : kOptionForms) PrintLine("%s", line);
    for (const char* line : kHelp) PrintLine("%s", line);
    PrintLine("The manual: %s", VARNEX_MANUAL);
    return TextWritten(outputOpen, kTextNotWritten.code);
}

// With an option, "-" names a standard stream; without, it is a file.
bool IsStandard(const Options& options, const char* argument) {
    return options.given && std::strcmp(argument, "-") == 0;
}

// The input that argument `index` names: a file, or standard input.
bool OpenInput(const Options& options, char** argv, int index, FileHandle* input) {
    return IsStandard(options, argv[index]) ? OpenStandardInput(input)
                                            : OpenExclusiveInput(FileArgument(argv, index), input);
}

// --info: the line ends of the input, and whether it has CR LF ones.
int Info(const Options& options, char** argv, int index) {
    const char* name = ShownName(FileArgument(argv, index));
    FileHandle input;
    if (!OpenInput(options, argv, index, &input)) return Print(kCantOpenInput, name);
    LineEndCounts counts;
    InputText text = kByteText;
    const WindowResult result = CountLineEndsOfInput(input, &counts, &text);
    CloseFile(input);
    if (result == kReadFailed) return Print(kCantReadInput, name);
    if (result == kNoMemory) return Print(kNotEnoughMemory);
    if (!options.quiet) {
        // Text of UTF-16 says so first; text of bytes prints as it did.
        if (text != kByteText) PrintLine("Encoding=%s", text == kUtf16LeText ? "UTF-16LE" : "UTF-16BE");
        PrintLine("LF=%" PRIu64, counts.lf);
        PrintLine("CRLF=%" PRIu64, counts.crlf);
        PrintLine("CR=%" PRIu64, counts.cr);
    }
    return Print(counts.crlf > 0 ? kHasCrLf : kHasNoCrLf);
}

// A string of the command line as the walk takes it: its bytes, or with
// --escapes what its escapes stand for; false for a bad escape.
bool StringOf(const char* text, bool escapes, std::vector<unsigned char>* bytes) {
    bytes->assign(text, text + std::strlen(text));
    size_t length = bytes->size();
    if (escapes && !DecodeEscapes(text, bytes->data(), &length)) return false;
    bytes->resize(length);
    return true;
}

// Where the bytes of a string are: never null, for an empty one too.
const unsigned char* BytesOf(const std::vector<unsigned char>& bytes) {
    static const unsigned char none = 0;
    return bytes.empty() ? &none : bytes.data();
}

// What the run ends with once the windows are done, by their result.
int Ended(WindowResult result, const char* inputName, const char* outputName) {
    switch (result) {
    case kReadFailed:
        return Print(kCantReadInput, inputName);
    case kWriteFailed:
        return Print(kCantWriteOutput, outputName);
    case kNoMemory:
        return Print(kNotEnoughMemory);
    case kWindowsDone:
        break;
    }
    return Print(kDone);
}

// --in-place: the file named is replaced by what the run writes, whole or
// not at all; a file in which nothing changes is left as it is.
int InPlace(const Options& options, char** argv, int index, const Conversion& conversion) {
    const char* name = ShownName(FileArgument(argv, index));
    InPlaceFile file;
    switch (IsStandard(options, argv[index]) ? kInPlaceNotAFile : OpenInPlace(FileArgument(argv, index), &file)) {
    case kInPlaceNoInput:
        return Print(kCantOpenInput, name);
    case kInPlaceSymbolicLink:
        return Print(kCantChangeSymbolicLink, name);
    case kInPlaceLinkedTwice:
        return Print(kCantChangeLinkedTwice, name);
    case kInPlaceNotWritable:
        return Print(kCantChangeNotWritable, name);
    case kInPlaceHidden:
        return Print(kCantChangeHidden, name);
    case kInPlaceNoNewFile:
        return Print(kCantChangeNoNewFile, name);
    case kInPlaceNotAFile:
        return Print(kCantChangeNotAFile, name);
    case kInPlaceOpened:
        break;
    }
    bool changed = false;
    const WindowResult result =
        ProcessWindows(file.input, file.output, conversion, options.quiet ? nullptr : stdout, kWindowSize, &changed);
    if (result != kWindowsDone || !changed) {
        AbandonInPlace(&file);
        return Ended(result, name, name);
    }
    if (!ReplaceInPlace(&file, options.keepDate)) return Print(kCantWriteOutput, name);
    return Print(kDone);
}

}  // namespace

int main(int argc, char** argv) {
    IgnoreWriteSignals();
    const bool outputOpen = OpenStandardStreams();
    if (argc == 2 && IsHelpOption(argv[1])) return Help(outputOpen);
    if (argc == 2 && IsVersionOption(argv[1])) {
        PrintLine("varnex %s", PROJECT_VERSION_TEXT);
        return TextWritten(outputOpen, kTextNotWritten.code);
    }
    Options options;
    const char* conflict = nullptr;
    const int first = ReadOptions(argc, argv, &options, &conflict);
    if (conflict != nullptr) return Print(kOptionsConflict, conflict);
    const int count = argc - first;
    if (!TakesArguments(options, count)) return options.given ? OptionUsage() : Usage();
    if (options.info) return Info(options, argv, first);

    // The strings follow the file names: two, or with --in-place one.
    const int strings = first + (options.inPlace ? 1 : 2);
    Conversion conversion;
    std::vector<unsigned char> oldBytes, newBytes;
    if (options.toCrLf || options.toLf) {
        conversion.lineEnds = true;
        conversion.lineEndConversion = options.toCrLf ? kLfToCrLf : kCrLfToLf;
    } else {
        const char* oldString = argc > strings ? argv[strings] : "\n";
        const char* newString = argc > strings + 1 ? argv[strings + 1] : "\r\n";
        if (oldString[0] == '\0') return Usage();
        if (!StringOf(oldString, options.escapes, &oldBytes)) return Print(kBadEscape, oldString);
        if (!StringOf(newString, options.escapes, &newBytes)) return Print(kBadEscape, newString);
        conversion.strings = {BytesOf(oldBytes), oldBytes.size(), BytesOf(newBytes), newBytes.size()};
    }
    if (options.inPlace) return InPlace(options, argv, first, conversion);

    const char* inputName = ShownName(FileArgument(argv, first));
    const char* outputName = ShownName(FileArgument(argv, first + 1));
    FileHandle input;
    if (!OpenInput(options, argv, first, &input)) return Print(kCantOpenInput, inputName);
    // Standard output takes the bytes only when no report shares it.
    FileHandle output;
    const bool opened = IsStandard(options, argv[first + 1])
                            ? options.quiet && OpenStandardOutput(input, &output)
                            : OpenExclusiveOutput(FileArgument(argv, first + 1), input, &output);
    if (!opened) return Print(kCantOpenOutput, outputName);

    const WindowResult result = ProcessWindows(input, output, conversion, options.quiet ? nullptr : stdout);
    const bool dated = result != kWindowsDone || !options.keepDate || KeepModificationTime(input, output);
    CloseFile(input);
    const bool closed = CloseFile(output);
    if (result != kWindowsDone) return Ended(result, inputName, outputName);
    if (!closed) return Print(kCantWriteOutput, outputName);
    if (!dated) return Print(kCantKeepDate, outputName);
    return Print(kDone);
}
