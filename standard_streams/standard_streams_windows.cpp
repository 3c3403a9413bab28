// Windows has no rule that a new file takes the lowest free descriptor, so
// there is nothing to do.
#include "standard_streams.h"

void OpenStandardStreams() {}
