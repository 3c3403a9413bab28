// The desktop folder a shortcut goes to.
#pragma once

#include <cstddef>

#include "shortcut_params.h"
#include "shell_api.h"

// A folder or a path as the parameter file's text has it: in the ANSI code
// page, or for Unicode text in UTF-8, up to three bytes for each of the
// MAX_PATH units.
const size_t kPathBytes = kUnitBytes * MAX_PATH + 1;

// A second argument that begins with U or u picks the current user's
// desktop; any other, or none (null), the desktop that all users share.
bool WantsUserDesktop(const char* choice);

// Asks the platform for the chosen desktop folder, into `folder` of
// kPathBytes: through SHGetFolderPathA, or for Unicode text through
// SHGetFolderPathW, in UTF-8. When the shared desktop cannot be found,
// the current user's is asked for instead. Returns the result of the last
// lookup: a failure when no folder was found.
HRESULT FindDesktopFolder(bool currentUser, bool unicode, char* folder);

// Whether `folder` (UTF-8, as FileArgument gives it on Windows; bytes on
// POSIX) is a folder that exists.
bool IsFolder(const char* folder);

// The shortcut's path in `folder` (as IsFolder takes it): the folder, a
// separator (none after one that ends it, nor after a drive alone, C:,
// where the platform gives each drive a current folder), the name and
// ".lnk", in UTF-8,
// the name converted from the ANSI code page unless the text is Unicode.
// False when it does not fit `size` bytes.
bool PathInFolder(const char* folder, const ShortcutParams& params, char* path, size_t size);
