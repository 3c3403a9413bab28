// Windows has no rule that a new file takes the lowest free descriptor,
// and a failed write there is only a failed write: nothing to do.
#include "startup.h"

#include <cstring>

void OpenStandardStreams() {}

void IgnoreWriteSignals() {}

// Windows' own programs answer /? as well.
bool IsHelpOption(const char* argument) {
    return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0 ||
           std::strcmp(argument, "/?") == 0;
}
