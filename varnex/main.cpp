// varnex: copies a file byte for byte, replacing every occurrence of a
// search string on the way.
//
//   varnex InputFileName OutputFileName                      LF -> CR LF
//   varnex InputFileName OutputFileName OldString            OldString -> CR LF
//   varnex InputFileName OutputFileName OldString NewString  OldString -> NewString
#include <cstdio>

#include "file_io.h"
#include "startup.h"
#include "window_loop.h"

namespace {

void PrintLine(const char* text, const char* name = nullptr) {
    if (name != nullptr)
        std::printf("%s\"%s\".\n", text, name);
    else
        std::printf("%s\n", text);
    std::fflush(stdout);
}

int Usage() {
    PrintLine("");
    PrintLine("Usage:");
    PrintLine("Varnex.exe InputFileName OutputFileName");
    PrintLine("Varnex.exe InputFileName OutputFileName OldString");
    PrintLine("Varnex.exe InputFileName OutputFileName OldString NewString");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    IgnoreWriteSignals();
    OpenStandardStreams();
    if (argc < 3 || argc > 5) return Usage();
    const char* inputName = argv[1];
    const char* outputName = argv[2];
    const char* oldString = argc > 3 ? argv[3] : "\n";
    const char* newString = argc > 4 ? argv[4] : "\r\n";
    if (oldString[0] == '\0') return Usage();

    FileHandle input;
    if (!OpenExclusiveInput(inputName, &input)) {
        PrintLine("I can't open input file: ", inputName);
        return 2;
    }
    FileHandle output;
    if (!OpenExclusiveOutput(outputName, input, &output)) {
        PrintLine("I can't open output file: ", outputName);
        return 3;
    }

    const WindowResult result = ProcessWindows(input, output, oldString, newString, stdout);
    CloseFile(input);
    const bool closed = CloseFile(output);
    switch (result) {
    case kReadFailed:
        PrintLine("I can't read input file: ", inputName);
        return 4;
    case kWriteFailed:
        PrintLine("I can't write output file: ", outputName);
        return 4;
    case kNoMemory:
        PrintLine("Not enough memory.");
        return 4;
    case kWindowsDone:
        break;
    }
    if (!closed) {
        PrintLine("I can't write output file: ", outputName);
        return 4;
    }
    return 0;
}
