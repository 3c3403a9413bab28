// The shell link file format (MS-SHLLINK), as the Windows shell writes it
// for the fields link sets.
#pragma once

#include <string>
#include <vector>

struct ShellLinkFields {
    std::string target;  // UTF-8, like every string here
    std::string description;
    std::string workingDirectory;
    std::string iconLocation;
    int iconIndex = 0;
};

enum TargetKind {
    kNoTarget,
    kDrivePath,  // C:\Tools\app.exe: an IDList and a LinkInfo with a local path
    kUncPath,    // \\server\share\...: a LinkInfo with the network path
    kDevicePath, // \\?\... or \\.\...: a LinkInfo with the path, on no root directory
    kOtherPath,  // anything else, relative or not: a RELATIVE_PATH string
};

TargetKind ClassifyTarget(const std::string& target);

// The bytes of a .lnk file: the header; for a drive path an IDList (My
// Computer, the volume, one item per component) and a LinkInfo; for a UNC
// or a device path a LinkInfo; for any other target a RELATIVE_PATH; the
// description,
// working folder and icon location as Unicode strings, each left out when
// empty; and the terminal block.
std::vector<unsigned char> EncodeShellLink(const ShellLinkFields& fields);
