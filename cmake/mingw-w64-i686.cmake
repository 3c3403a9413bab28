# Cross-compiles for 32-bit Windows with mingw-w64 (Debian package
# g++-mingw-w64-i686-posix).
set(CMAKE_SYSTEM_PROCESSOR x86)
set(mingw_triple i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

# A 32-bit program may use 4 GiB of address space on 64-bit Windows, not
# 2, only with this flag in its header: large outputs need the room.
string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -Wl,--large-address-aware")
