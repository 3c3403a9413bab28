// The shell link file format (MS-SHLLINK), as the Windows shell writes it
// for the fields link sets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ShellLinkFields {
    std::string target;  // UTF-8, like every string here
    std::string description;
    std::string workingDirectory;
    std::string arguments;
    std::string iconLocation;
    int iconIndex = 0;
    int showCommand = 1;  // SW_SHOWNORMAL
    uint16_t hotKey = 0;
    bool runAsUser = false;
};

enum TargetKind {
    kNoTarget,
    kDrivePath,  // C:\Tools\app.exe: an IDList and a LinkInfo with a local path
    kUncPath,    // \\server\share\...: a LinkInfo with the network path
    kDevicePath, // \\?\... or \\.\...: a LinkInfo with the path, on no root directory
    kOtherPath,  // anything else, relative or not: a RELATIVE_PATH string
};

TargetKind ClassifyTarget(const std::string& target);

// The bytes of a .lnk file: the header, with the icon index, the show
// command, the hot key and the flag of "run as administrator"; for a drive
// path an IDList (My Computer, the volume, one item per component) and a
// LinkInfo; for a UNC or a device path a LinkInfo; for any other target a
// RELATIVE_PATH; the description, working folder, arguments and icon
// location as Unicode strings, each left out when empty; for a target or
// an icon location that names an environment variable (%NAME%), its
// EnvironmentVariableDataBlock or IconEnvironmentDataBlock, and such a
// target as a RELATIVE_PATH; and the terminal block.
std::vector<unsigned char> EncodeShellLink(const ShellLinkFields& fields);
