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
#include <algorithm>
#include <cinttypes>
#include <cstdio>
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

// An option's line of --help: its word (and its value's name), then what
// it does.
void PrintOption(const OptionRule& option) {
    char word[32];
    std::snprintf(word, sizeof word, "%s%s%s", option.word, option.valueName != nullptr ? " " : "",
                  option.valueName != nullptr ? option.valueName : "");
    PrintOptionHelp(word, 15, option.help);
}

int Help(bool outputOpen) {
    for (const char* line : kOptionForms) PrintLine("%s", line);
    for (const char* line : kHelp) PrintLine("%s", line);
    for (size_t i = 0; i < kOptionCount; ++i) PrintOption(kOptions[i]);
    for (const char* line : kHelpAfterOptions) PrintLine("%s", line);
    PrintLine("The manual: %s", VARNEX_MANUAL);
    return TextWritten(outputOpen, kTextNotWritten.code);
}

int Version(bool outputOpen) {
    PrintLine("varnex %s", PROJECT_VERSION_TEXT);
    return TextWritten(outputOpen, kTextNotWritten.code);
}

// With an option, "-" names a standard stream; without, it is a file.
bool IsStandard(const Options& options, const char* name) { return options.given && std::strcmp(name, "-") == 0; }

// The input that `name` names: a file, or standard input.
bool OpenInput(const Options& options, const char* name, FileHandle* input) {
    return IsStandard(options, name) ? OpenStandardInput(input) : OpenExclusiveInput(name, input);
}

// A message about the file `name` (as FileArgument gives it): on standard
// error where standard output writes to that file, so that it never goes
// into the file it is about (varnex --in-place f >> f).
int PrintAbout(const Message& message, const char* name) {
    return IsStandardOutputFile(name) ? PrintOnError(message, ShownName(name)) : Print(message, ShownName(name));
}

// The line ends of one input and what its text is; the code of its
// failure, printed, or 0.
struct InputInfo {
    LineEndCounts counts;
    InputText text = kByteText;
    bool nul = false;  // text of bytes with a NUL byte: a binary file
};

int ReadInfo(const Options& options, const char* name, InputInfo* info) {
    FileHandle input;
    if (!OpenInput(options, name, &input)) return PrintAbout(kCantOpenInput, name);
    const WindowResult result = CountLineEndsOfInput(input, &info->counts, &info->text, &info->nul);
    CloseFile(input);
    if (result == kReadFailed) return Print(kCantReadInput, ShownName(name));
    if (result == kNoMemory) return Print(kNotEnoughMemory);
    return 0;
}

// What text is, by InputText.
const char* const kTextNames[] = {"text", "UTF-16LE", "UTF-16BE", "UTF-32LE", "UTF-32BE"};
static_assert(sizeof kTextNames / sizeof kTextNames[0] == kUtf32BeText + 1, "a name for each text");

const char* TextName(const InputInfo& info) { return info.text == kByteText && info.nul ? "binary" : kTextNames[info.text]; }

// Whether --to-crlf or --to-lf (`toCrLf`) would change the file in place:
// it has a line end of the other kind, and is no binary file, nor UTF-32
// text, which they refuse.
bool WouldChange(const InputInfo& info, bool toCrLf) {
    const bool utf32 = info.text == kUtf32LeText || info.text == kUtf32BeText;
    return !info.nul && !utf32 && (toCrLf ? info.counts.lf : info.counts.crlf) > 0;
}

// --info of one file: its counts, one to a line, and code 10 when it has
// CR LF.
int InfoOfOne(const Options& options, const char* name) {
    InputInfo info;
    if (const int failed = ReadInfo(options, name, &info)) return failed;
    if (!options.quiet) {
        // Text of UTF-16 or UTF-32 says so first; text of bytes prints as it did.
        if (info.text != kByteText) PrintLine("Encoding=%s", TextName(info));
        PrintLine("LF=%" PRIu64, info.counts.lf);
        PrintLine("CRLF=%" PRIu64, info.counts.crlf);
        PrintLine("CR=%" PRIu64, info.counts.cr);
    }
    return Print(info.counts.crlf > 0 ? kHasCrLf : kHasNoCrLf);
}

// --info of several files, a line each, "LF CRLF CR TEXT NAME", and code
// 10 when one has CR LF; with --to-crlf or --to-lf, the names of those
// that the conversion in place would change, and code 10 when it names
// one. A file that cannot be read gives its message, and the run the
// highest such code.
int InfoOfEach(const Options& options, const std::vector<const char*>& names) {
    const bool listing = options.toCrLf || options.toLf;
    int failed = 0;
    bool found = false;
    for (const char* name : names) {
        InputInfo info;
        const int code = ReadInfo(options, name, &info);
        failed = std::max(failed, code);
        if (code != 0) continue;
        const bool shown = listing ? WouldChange(info, options.toCrLf) : info.counts.crlf > 0;
        found = found || shown;
        if (options.quiet) continue;
        if (listing && shown) PrintLine("%s", ShownName(name));
        if (!listing)
            PrintLine("%" PRIu64 " %" PRIu64 " %" PRIu64 " %s %s", info.counts.lf, info.counts.crlf, info.counts.cr,
                      TextName(info), ShownName(name));
    }
    return failed != 0 ? failed : Print(found ? kHasCrLf : kHasNoCrLf);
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
    {&kCantChangeBinary, false}, // kBinaryInput: only in place
    {&kCantConvertUtf32, false}, // kUtf32Text
};
static_assert(sizeof kWindowFailures / sizeof kWindowFailures[0] == kUtf32Text + 1, "a row for each result");

// What the run ends with once the windows are done, by their result.
int Ended(WindowResult result, const char* inputName, const char* outputName) {
    return Print(*kWindowFailures[result].message, kWindowFailures[result].namesOutput ? outputName : inputName);
}

// What varnex says itself of a file changed in place, by what OpenInPlace,
// FinishInPlace or TakePlaceInPlace found.
const InPlaceOwnMessages kInPlaceOwn = {&kDone, &kCantOpenInput, &kCantWriteOutput, &kCantMakeBackup};

// --in-place: the file named is converted into its new file, which waits
// for its flush (*waits), unless nothing changes in it or it is refused:
// then it is left as it is (and so is one whose OldString is its
// NewString, whose bytes go nowhere), and its code is returned, printed.
int Convert(const Options& options, const char* fileName, const Conversion& conversion, InPlaceFile* file,
            bool* waits) {
    const char* name = ShownName(fileName);
    *waits = false;
    const InPlaceStatus opened = IsStandard(options, fileName) ? kInPlaceNotAFile : OpenInPlace(fileName, file);
    if (opened != kInPlaceOpened) return PrintAbout(InPlaceMessage(opened, kInPlaceOwn), fileName);
    const Substitution& strings = conversion.strings;
    const bool same = !conversion.lineEnds && strings.searchLength == strings.replacementLength &&
                      std::memcmp(strings.search, strings.replacement, strings.searchLength) == 0;
    FileHandle output = file->output;
    if (same && !OpenNullOutput(&output)) {
        AbandonInPlace(file);
        return Print(kCantWriteOutput, name);
    }
    bool changed = false;
    const WindowResult result =
        ProcessWindows(file->input, output, conversion, options.quiet ? nullptr : stdout, kWindowSize, &changed);
    if (same) CloseFile(output);
    if (result != kWindowsDone || !changed || same) {
        AbandonInPlace(file);
        return Ended(result, name, name);
    }
    const InPlaceStatus finished = FinishInPlace(file, options.keepDate);
    if (finished != kInPlaceOpened) return Print(InPlaceMessage(finished, kInPlaceOwn), name);
    *waits = true;
    return 0;
}

// Each file changed in place as a run of its own would change it, the
// others still when one fails; the highest of their codes. The new files
// of a few at a time wait to be flushed together, each then in its file's
// place (and its backup beside it), or its message.
int InPlace(const Options& options, const std::vector<const char*>& names, const Conversion& conversion) {
    return ChangeEachInPlace(
        names, options.backup ? options.backupSuffix : nullptr,
        [&](const char* name, InPlaceFile* file, bool* waits) { return Convert(options, name, conversion, file, waits); },
        [](const char* name, InPlaceStatus status) { return Print(InPlaceMessage(status, kInPlaceOwn), ShownName(name)); });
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
        // A binary file is not changed in place but by force; a copy is
        // made of what it is given, as always.
        conversion->stopAtNul = options.inPlace && !options.force;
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
    const char* inputFile = FileArgument(argv, first);
    const char* outputFile = FileArgument(argv, first + 1);
    const char* inputName = ShownName(inputFile);
    const char* outputName = ShownName(outputFile);
    FileHandle input;
    if (!OpenInput(options, inputFile, &input)) return PrintAbout(kCantOpenInput, inputFile);
    // Standard output takes the bytes only when no report shares it.
    FileHandle output;
    const bool opened = IsStandard(options, outputFile) ? options.quiet && OpenStandardOutput(input, &output)
                                                        : OpenExclusiveOutput(outputFile, input, &output);
    if (!opened) return PrintAbout(kCantOpenOutput, outputFile);

    const WindowResult result = ProcessWindows(input, output, conversion, options.quiet ? nullptr : stdout);
    const bool dated = result != kWindowsDone || !options.keepDate || KeepModificationTime(input, output);
    CloseFile(input);
    const bool closed = CloseFile(output);
    if (result != kWindowsDone) return Ended(result, inputName, outputName);
    if (!closed) return Print(kCantWriteOutput, outputName);
    if (!dated) return Print(kCantKeepDate, outputName);
    return Print(kDone);
}

// What a command line of options that cannot be read ends with.
int OptionsRefused(const OptionsRead& read) {
    switch (read.fault) {
    case kFaultConflict:
        return Print(kOptionsConflict, read.word);
    case kFaultValueRefused:
        return Print(kOptionValueRefused, read.word, 0, read.value);
    case kFaultNeedsAnother:
        return Print(kOptionNeedsAnother, read.word, 0, read.needed);
    case kFaultValueMissing:
    case kNoFault:
        break;
    }
    return OptionUsage();
}

}  // namespace

int main(int argc, char** argv) {
    IgnoreWriteSignals();
    const bool outputOpen = OpenStandardStreams();
    if (argc == 2 && IsHelpOption(argv[1])) return Help(outputOpen);
    if (argc == 2 && IsVersionOption(argv[1])) return Version(outputOpen);

    Options options;
    const OptionsRead read = ReadOptions(argc, argv, &options);
    if (read.fault != kNoFault) return OptionsRefused(read);
    const int first = read.first;
    const int count = argc - first;
    if (!TakesArguments(options, count)) return options.given ? OptionUsage() : Usage();
    // The forms that take many files: --info, and the conversions in place.
    std::vector<const char*> files;
    if (options.info || (options.inPlace && (options.toCrLf || options.toLf))) FileArguments(argc, argv, first, &files);
    if (options.info)
        return files.size() == 1 && !options.toCrLf && !options.toLf ? InfoOfOne(options, files[0])
                                                                      : InfoOfEach(options, files);

    StringBytes bytes;
    Conversion conversion;
    const int refused = ConversionOf(options, argc, argv, first, &bytes, &conversion);
    if (refused != 0) return refused;
    if (options.inPlace && !conversion.lineEnds) files.push_back(FileArgument(argv, first));
    if (options.inPlace) return InPlace(options, files, conversion);
    return Copy(options, argv, first, conversion);
}
