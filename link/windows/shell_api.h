// The platform calls that link makes: on Windows, the platform's own.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shlobj.h>
#include <shlwapi.h>

// The separator between a folder and a name in a path.
const char kPathSeparator = '\\';
// Whether a drive alone (C:) names the drive's current folder.
const bool kDriveCurrentFolders = true;
// The end of a line of text, as the platform's programs write it.
const char* const kLineEnd = "\r\n";

// What --help says of the desktops.
const char* const kDesktopHelp[] = {
    "Writes a Windows shell shortcut (.lnk) onto the desktop that all users",
    "share, or with U (or anything beginning with U or u) the user's own.",
};
