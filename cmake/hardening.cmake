# Release builds, and so every package, get the flags that Debian builds
# its own packages with (dpkg-buildflags with hardening=+all): fortified
# library calls, stack protection, control-flow protection, a
# position-independent program and immediate binding with a read-only
# relocation table. On Windows the linker's counterparts: ASLR (with high
# entropy on 64-bit), DEP, and no time stamp in the header. Every build
# keeps the paths of the build machine out of its binaries.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)

if(WIN32)
  add_link_options(-Wl,--dynamicbase -Wl,--nxcompat -Wl,--no-insert-timestamp)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    add_link_options(-Wl,--high-entropy-va)
  endif()
else()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  include(CheckPIESupported)
  check_pie_supported()
  set(release "$<CONFIG:Release>")
  # A compiler that fortifies by default must not be told twice.
  add_compile_options("$<${release}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>"
                      "$<${release}:-fstack-protector-strong;-fstack-clash-protection>")
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|i.86")
    add_compile_options("$<${release}:-fcf-protection>")
  endif()
  add_link_options("$<${release}:LINKER:-z,relro,-z,now>")
endif()
