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

// An option's line of --help: its word, then what it does, a line that
// goes on under the first.
void PrintOptionHelp(const OptionRule& option) {
    const char* text = option.help;
    for (const char* word = option.word;; word = "") {
        const char* end = std::strchr(text, '\n');
        const int length = static_cast<int>(end != nullptr ? end - text : std::strlen(text));
        PrintLine("  %-11s  %.*s", word, length, text);
        if (end == nullptr) return;
        text = end + 1;
    }
}

int Help(bool outputOpen) {
    for (const char* line : kOptionForms) PrintLine("%s", line);
    for (const char* line : kHelp) PrintLine("%s", line);
    for (size_t i = 0; i < kOptionCount; ++i) PrintOptionHelp(kOptions[i]);
    for (const char* line : kHelpAfterOptions) PrintLine("%s", line);
    PrintLine("The manual: %s", VARNEX_MANUAL);
    return TextWritten(outputOpen, kTextNotWritten.code);
}

int Version(bool outputOpen) {
    PrintLine("varnex %s", PROJECT_VERSION_TEXT);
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

// A message about the file that argument `index` names: on standard
// error where standard output writes to that file, so that it never goes
// into the file it is about (varnex --in-place f >> f).
int PrintAbout(const Message& message, char** argv, int index) {
    const char* file = FileArgument(argv, index);
    return IsStandardOutputFile(file) ? PrintOnError(message, ShownName(file)) : Print(message, ShownName(file));
}

// What --info says text is, by InputText; bytes say nothing.
const char* const kEncodings[] = {nullptr, "UTF-16LE", "UTF-16BE", "UTF-32LE", "UTF-32BE"};
static_assert(sizeof kEncodings / sizeof kEncodings[0] == kUtf32BeText + 1, "a name for each text");

// --info: the line ends of the input, and whether it has CR LF ones.
int Info(const Options& options, char** argv, int index) {
    const char* name = ShownName(FileArgument(argv, index));
    FileHandle input;
    if (!OpenInput(options, argv, index, &input)) return PrintAbout(kCantOpenInput, argv, index);
    LineEndCounts counts;
    InputText text = kByteText;
    const WindowResult result = CountLineEndsOfInput(input, &counts, &text);
    CloseFile(input);
    if (result == kReadFailed) return Print(kCantReadInput, name);
    if (result == kNoMemory) return Print(kNotEnoughMemory);
    if (!options.quiet) {
        // Text of UTF-16 or UTF-32 says so first; text of bytes prints as it did.
        if (text != kByteText) PrintLine("Encoding=%s", kEncodings[text]);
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

// What a run ends with when the windows stopped early, by their result,
// and whether the message names the output rather than the input.
const struct {
    const Message* message;
    bool namesOutput;
} kWindowFailures[] = {
    {&kDone, false},             // kWindowsDone
    {&kCantReadInput, false},    // kReadFailed
    {&kCantWriteOutput, true},   // kWriteFailed
    {&kNotEnoughMemory, false},  // kNoMemory
    {&kCantConvertUtf32, false},  // kUtf32Text
};
static_assert(sizeof kWindowFailures / sizeof kWindowFailures[0] == kUtf32Text + 1, "a row for each result");

// What the run ends with once the windows are done, by their result.
int Ended(WindowResult result, const char* inputName, const char* outputName) {
    return Print(*kWindowFailures[result].message, kWindowFailures[result].namesOutput ? outputName : inputName);
}

// Why a file is not changed in place, by what OpenInPlace or
// ReplaceInPlace found.
const Message* const kInPlaceRefusals[] = {
    &kDone,                       // kInPlaceOpened
    &kCantOpenInput,              // kInPlaceNoInput
    &kCantChangeSymbolicLink,     // kInPlaceSymbolicLink
    &kCantChangeLinkedTwice,      // kInPlaceLinkedTwice
    &kCantChangeNotWritable,      // kInPlaceNotWritable
    &kCantChangeHidden,           // kInPlaceHidden
    &kCantChangeNoNewFile,        // kInPlaceNoNewFile
    &kCantChangeNotAFile,         // kInPlaceNotAFile
    &kCantChangeFolderNotSynced,  // kInPlaceFolderNotSynced
    &kCantChangeSticky,           // kInPlaceSticky
    &kCantChangeFixed,            // kInPlaceFixed
    &kCantChangeMountPoint,       // kInPlaceMountPoint
    &kCantChangeOwner,            // kInPlaceOwnerNotKept
    &kCantChangeAttributes,       // kInPlaceAttributesNotKept
    &kCantChangeChanged,          // kInPlaceChanged
    &kDone,                       // kInPlaceReplaced
    &kCantWriteOutput,            // kInPlaceNotReplaced
};
static_assert(sizeof kInPlaceRefusals / sizeof kInPlaceRefusals[0] == kInPlaceNotReplaced + 1,
              "a row for each status");

// --in-place: the file named is replaced by what the run writes, whole or
// not at all; a file in which nothing changes is left as it is, and so is
// one whose OldString is its NewString, whose bytes go nowhere.
int InPlace(const Options& options, char** argv, int index, const Conversion& conversion) {
    const char* name = ShownName(FileArgument(argv, index));
    InPlaceFile file;
    const InPlaceStatus opened =
        IsStandard(options, argv[index]) ? kInPlaceNotAFile : OpenInPlace(FileArgument(argv, index), &file);
    if (opened != kInPlaceOpened) return PrintAbout(*kInPlaceRefusals[opened], argv, index);
    const Substitution& strings = conversion.strings;
    const bool same = !conversion.lineEnds && strings.searchLength == strings.replacementLength &&
                      std::memcmp(strings.search, strings.replacement, strings.searchLength) == 0;
    FileHandle output = file.output;
    if (same && !OpenNullOutput(&output)) {
        AbandonInPlace(&file);
        return Print(kCantWriteOutput, name);
    }
    bool changed = false;
    const WindowResult result =
        ProcessWindows(file.input, output, conversion, options.quiet ? nullptr : stdout, kWindowSize, &changed);
    if (same) CloseFile(output);
    if (result != kWindowsDone || !changed || same) {
        AbandonInPlace(&file);
        return Ended(result, name, name);
    }
    return Print(*kInPlaceRefusals[ReplaceInPlace(&file, options.keepDate)], name);
}

// The strings of a run, as the walk takes them.
struct StringBytes {
    std::vector<unsigned char> oldBytes;
    std::vector<unsigned char> newBytes;
};

// What the run does to the windows: a conversion of line ends, or the
// strings that follow the file names (two of them, or with --in-place
// one), LF and CR LF where they are not given. Returns the code of a
// refusal, printed (an empty OldString, a bad escape), or 0.
int ConversionOf(const Options& options, int argc, char** argv, int first, StringBytes* bytes,
                 Conversion* conversion) {
    if (options.toCrLf || options.toLf) {
        conversion->lineEnds = true;
        conversion->lineEndConversion = options.toCrLf ? kLfToCrLf : kCrLfToLf;
        return 0;
    }
    const int strings = first + (options.inPlace ? 1 : 2);
    const char* oldString = argc > strings ? argv[strings] : "\n";
    const char* newString = argc > strings + 1 ? argv[strings + 1] : "\r\n";
    if (oldString[0] == '\0') return options.given ? OptionUsage() : Usage();
    if (!StringOf(oldString, options.escapes, &bytes->oldBytes)) return Print(kBadEscape, oldString);
    if (!StringOf(newString, options.escapes, &bytes->newBytes)) return Print(kBadEscape, newString);
    conversion->strings = {BytesOf(bytes->oldBytes), bytes->oldBytes.size(), BytesOf(bytes->newBytes),
                           bytes->newBytes.size()};
    return 0;
}

// The copy: the input (argument `first`) into a new output (the one after
// it), each a file or, after an option, a standard stream.
int Copy(const Options& options, char** argv, int first, const Conversion& conversion) {
    const char* inputName = ShownName(FileArgument(argv, first));
    const char* outputName = ShownName(FileArgument(argv, first + 1));
    FileHandle input;
    if (!OpenInput(options, argv, first, &input)) return PrintAbout(kCantOpenInput, argv, first);
    // Standard output takes the bytes only when no report shares it.
    FileHandle output;
    const bool opened = IsStandard(options, argv[first + 1])
                            ? options.quiet && OpenStandardOutput(input, &output)
                            : OpenExclusiveOutput(FileArgument(argv, first + 1), input, &output);
    if (!opened) return PrintAbout(kCantOpenOutput, argv, first + 1);

    const WindowResult result = ProcessWindows(input, output, conversion, options.quiet ? nullptr : stdout);
    const bool dated = result != kWindowsDone || !options.keepDate || KeepModificationTime(input, output);
    CloseFile(input);
    const bool closed = CloseFile(output);
    if (result != kWindowsDone) return Ended(result, inputName, outputName);
    if (!closed) return Print(kCantWriteOutput, outputName);
    if (!dated) return Print(kCantKeepDate, outputName);
    return Print(kDone);
}

}  // namespace

int main(int argc, char** argv) {
    IgnoreWriteSignals();
    const bool outputOpen = OpenStandardStreams();
    if (argc == 2 && IsHelpOption(argv[1])) return Help(outputOpen);
    if (argc == 2 && IsVersionOption(argv[1])) return Version(outputOpen);

    Options options;
    const char* conflict = nullptr;
    const int first = ReadOptions(argc, argv, &options, &conflict);
    if (conflict != nullptr) return Print(kOptionsConflict, conflict);
    if (!TakesArguments(options, argc - first)) return options.given ? OptionUsage() : Usage();
    if (options.info) return Info(options, argv, first);

    StringBytes bytes;
    Conversion conversion;
    const int refused = ConversionOf(options, argc, argv, first, &bytes, &conversion);
    if (refused != 0) return refused;
    if (options.inPlace) return InPlace(options, argv, first, conversion);
    return Copy(options, argv, first, conversion);
}
