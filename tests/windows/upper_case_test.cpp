// The POSIX stand-in's upper case of every unit of the Basic Multilingual
// Plane, held to the platform's: to RtlUpcaseUnicodeChar, the table that
// CompareStringOrdinal takes, and to CompareStringOrdinal itself.
#include <gtest/gtest.h>

#include <windows.h>

#include "posix/upper_case.h"

namespace {

TEST(UpperCaseTable, EveryUnitAsThePlatformHasIt) {
    typedef WCHAR(WINAPI * Upcase)(WCHAR);
    const Upcase upcase = reinterpret_cast<Upcase>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlUpcaseUnicodeChar")));
    ASSERT_NE(upcase, nullptr);
    int differ = 0;
    for (unsigned unit = 0; unit < 0x10000; ++unit) {
        const WCHAR platform = upcase(static_cast<WCHAR>(unit));
        const WCHAR ours = static_cast<WCHAR>(UpperCaseUnit(static_cast<char16_t>(unit)));
        const WCHAR text = static_cast<WCHAR>(unit);
        if (platform != ours || CompareStringOrdinal(&text, 1, &ours, 1, TRUE) != CSTR_EQUAL) {
            if (++differ <= 20) ADD_FAILURE() << std::hex << unit << ": the platform's " << platform << ", ours " << ours;
        }
    }
    EXPECT_EQ(differ, 0);
}

}  // namespace
