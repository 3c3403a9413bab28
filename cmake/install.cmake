# Install rules and packages: the two programs, their manual pages (not on
# Windows) and README.md; CPack makes a .zip on Windows, a .deb and a
# .tar.gz elsewhere.
include(GNUInstallDirs)

if(WIN32)
  # A folder to unpack anywhere: the programs and README side by side.
  set(program_dir .)
  set(doc_dir .)
else()
  set(program_dir ${CMAKE_INSTALL_BINDIR})
  set(doc_dir ${CMAKE_INSTALL_DOCDIR})
endif()

install(TARGETS varnex link_tool RUNTIME DESTINATION ${program_dir})
install(FILES README.md DESTINATION ${doc_dir})

if(NOT WIN32)
  # The shortcut program's page under the name it is built with.
  file(READ ${PROJECT_SOURCE_DIR}/man/mklnk.1 page)
  string(REPLACE "mklnk" "${LINK_PROGRAM_NAME}" page "${page}")
  string(TOUPPER "${LINK_PROGRAM_NAME}" upper)
  string(REPLACE "MKLNK" "${upper}" page "${page}")
  set(link_page ${CMAKE_BINARY_DIR}/man/${LINK_PROGRAM_NAME}.1)
  file(CONFIGURE OUTPUT ${link_page} CONTENT "${page}" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/mklnk.1)
  install(FILES ${PROJECT_SOURCE_DIR}/man/varnex.1 ${link_page}
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "varnex and link developers")
set(CPACK_PACKAGE_CONTACT "varnex and link developers <maintainers@varnex-and-link.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "varnex copies a file replacing a string on the way; ${LINK_PROGRAM_NAME} writes Windows shortcuts")
set(CPACK_PACKAGE_DESCRIPTION
  "varnex copies a file byte for byte and replaces every occurrence of a search string on the way (by default LF becomes CR LF), streaming any file size through 1 MiB windows. ${LINK_PROGRAM_NAME} reads a four-line parameter file and writes a Windows shell shortcut (.lnk) onto the desktop.")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_CHECKSUM SHA256)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_GENERATOR DEB TGZ)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  # The libraries it needs, as dpkg-shlibdeps finds them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_STRIP_FILES ON)
endif()
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
include(CPack)
