// varnex: copies a file byte for byte, replacing every occurrence of a
// search string on the way.
//
//   varnex InputFileName OutputFileName                      LF -> CR LF
//   varnex InputFileName OutputFileName OldString            OldString -> CR LF
//   varnex InputFileName OutputFileName OldString NewString  OldString -> NewString
//   varnex --help | --version
#include "console.h"
#include "file_io.h"
#include "messages.h"
#include "startup.h"
#include "window_loop.h"

namespace {

int Usage() {
    for (const char* line : kUsage) PrintLine("%s", line);
    return kUsageCode;
}

int Help() {
    for (const char* line : kHelp) PrintLine("%s", line);
    PrintLine("The manual: %s", VARNEX_MANUAL);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    IgnoreWriteSignals();
    OpenStandardStreams();
    if (argc == 2 && IsHelpOption(argv[1])) return Help();
    if (argc == 2 && IsVersionOption(argv[1])) {
        PrintLine("varnex %s", PROJECT_VERSION_TEXT);
        return 0;
    }
    if (argc < 3 || argc > 5) return Usage();
    const char* inputName = argv[1];
    const char* outputName = argv[2];
    const char* oldString = argc > 3 ? argv[3] : "\n";
    const char* newString = argc > 4 ? argv[4] : "\r\n";
    if (oldString[0] == '\0') return Usage();

    FileHandle input;
    if (!OpenExclusiveInput(FileArgument(argv, 1), &input)) return Print(kCantOpenInput, inputName);
    FileHandle output;
    if (!OpenExclusiveOutput(FileArgument(argv, 2), input, &output)) return Print(kCantOpenOutput, outputName);

    const WindowResult result = ProcessWindows(input, output, oldString, newString, stdout);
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
    return Print(kDone);
}
