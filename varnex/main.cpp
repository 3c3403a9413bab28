// varnex: copies a file byte for byte, replacing every occurrence of a
// search string on the way.
//
//   varnex [OPTION]... InputFileName OutputFileName                      LF -> CR LF
//   varnex [OPTION]... InputFileName OutputFileName OldString            OldString -> CR LF
//   varnex [OPTION]... InputFileName OutputFileName OldString NewString  OldString -> NewString
//   varnex --to-crlf | --to-lf [--keep-date] InputFileName OutputFileName
//   varnex --info InputFileName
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

int Help(bool outputOpen) {
    for (const char* line : kHelp) PrintLine("%s", line);
    PrintLine("The manual: %s", VARNEX_MANUAL);
    return TextWritten(outputOpen, kTextNotWritten.code);
}

// --info: the line ends of the input, and whether it has CR LF ones.
int Info(char** argv, int index) {
    const char* name = ShownName(FileArgument(argv, index));
    FileHandle input;
    if (!OpenExclusiveInput(FileArgument(argv, index), &input)) return Print(kCantOpenInput, name);
    LineEndCounts counts;
    const WindowResult result = CountLineEndsOfInput(input, &counts);
    CloseFile(input);
    if (result == kReadFailed) return Print(kCantReadInput, name);
    if (result == kNoMemory) return Print(kNotEnoughMemory);
    PrintLine("LF=%" PRIu64, counts.lf);
    PrintLine("CRLF=%" PRIu64, counts.crlf);
    PrintLine("CR=%" PRIu64, counts.cr);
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
    if (!TakesArguments(options, count)) return Usage();
    if (options.info) return Info(argv, first);

    const char* inputName = ShownName(FileArgument(argv, first));
    const char* outputName = ShownName(FileArgument(argv, first + 1));
    Conversion conversion;
    std::vector<unsigned char> oldBytes, newBytes;
    if (options.toCrLf || options.toLf) {
        conversion.lineEnds = true;
        conversion.lineEndConversion = options.toCrLf ? kLfToCrLf : kCrLfToLf;
    } else {
        const char* oldString = count > 2 ? argv[first + 2] : "\n";
        const char* newString = count > 3 ? argv[first + 3] : "\r\n";
        if (oldString[0] == '\0') return Usage();
        if (!StringOf(oldString, options.escapes, &oldBytes)) return Print(kBadEscape, oldString);
        if (!StringOf(newString, options.escapes, &newBytes)) return Print(kBadEscape, newString);
        conversion.strings = {BytesOf(oldBytes), oldBytes.size(), BytesOf(newBytes), newBytes.size()};
    }

    FileHandle input;
    if (!OpenExclusiveInput(FileArgument(argv, first), &input)) return Print(kCantOpenInput, inputName);
    FileHandle output;
    if (!OpenExclusiveOutput(FileArgument(argv, first + 1), input, &output))
        return Print(kCantOpenOutput, outputName);

    const WindowResult result = ProcessWindows(input, output, conversion, stdout);
    const bool dated = result != kWindowsDone || !options.keepDate || KeepModificationTime(input, output);
    CloseFile(input);
    const bool closed = CloseFile(output);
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
    if (!closed) return Print(kCantWriteOutput, outputName);
    if (!dated) return Print(kCantKeepDate, outputName);
    return Print(kDone);
}
