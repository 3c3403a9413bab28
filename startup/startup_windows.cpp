// Windows has no rule that a new file takes the lowest free descriptor,
// and a failed write there is only a failed write: nothing to do.
#include "startup.h"

void OpenStandardStreams() {}

void IgnoreWriteSignals() {}
