// A stand-in for the platform calls of link that records every call, so
// tests can check the order of the steps and the use of their results.
#pragma once

#include <string>
#include <vector>

#include "shell_api.h"

// What the fake's link object gives once it has loaded a file: its
// strings (ASCII in these tests) and properties.
struct FakeLoadedLink {
    std::string target, description, workingDirectory, arguments, iconLocation;
    int iconIndex = 0;
    int showCommand = 1;
    WORD hotKey = 0;
    DWORD flags = 0;
    DWORD attributes = 0;  // what GetPath tells of the target
    std::string targetBlock, iconBlock;  // CopyDataBlock's paths; none when empty
};

struct FakeShell {
    std::vector<std::string> calls;
    HRESULT loadResult = S_OK;
    FakeLoadedLink loaded;
    HRESULT createResult = S_OK;
    HRESULT queryResult = S_OK;
    HRESULT saveResult = S_OK;
    HRESULT setterResult = S_OK;  // of the keys' setters
    bool conversionFails = false;
    HRESULT commonResult = S_OK;
    HRESULT userResult = S_OK;
    std::string commonFolder = "/shared/Desktop";
    std::string userFolder = "/home/someone/Desktop";
    DWORD folderAttributes = FILE_ATTRIBUTE_DIRECTORY;  // what GetFileAttributesW gives
    DWORD linkAttributes = 0;  // and GetFileAttributesExW, with the size of the file named
    bool linkFound = true;
};

extern FakeShell fakeShell;  // reset by each test
