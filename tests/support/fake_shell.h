// A stand-in for the platform calls of link that records every call, so
// tests can check the order of the steps and the use of their results.
#pragma once

#include <string>
#include <vector>

#include "shell_api.h"

struct FakeShell {
    std::vector<std::string> calls;
    HRESULT createResult = S_OK;
    HRESULT queryResult = S_OK;
    HRESULT saveResult = S_OK;
    HRESULT setterResult = S_OK;  // of the keys' setters
    bool conversionFails = false;
    HRESULT commonResult = S_OK;
    HRESULT userResult = S_OK;
    std::string commonFolder = "/shared/Desktop";
    std::string userFolder = "/home/someone/Desktop";
};

extern FakeShell fakeShell;  // reset by each test
