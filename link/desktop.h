// The desktop folder a shortcut goes to.
#pragma once

#include "shell_api.h"

// A second argument that begins with U or u picks the current user's
// desktop; any other, or none (null), the desktop that all users share.
bool WantsUserDesktop(const char* choice);

// Asks the platform for the chosen desktop folder, into `folder` of
// MAX_PATH + 1 characters. When the shared desktop cannot be found, the
// current user's is asked for instead. Returns the result of the last
// lookup: a failure when no folder was found.
HRESULT FindDesktopFolder(bool currentUser, char* folder);
