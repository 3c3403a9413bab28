// The platform calls that link makes: on Windows, the platform's own.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shlobj.h>

// The separator between a folder and a name in a path.
const char kPathSeparator = '\\';
