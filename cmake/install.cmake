# Install rules and packages: the two programs, their manual pages (not on
# Windows), README.md and the licence. CPack makes a .zip on Windows, a
# .deb and a .tar.gz elsewhere, and the source as a .tar.xz; each package
# takes the components meant for it (cmake/cpack_options.cmake.in).
include(GNUInstallDirs)

# The manual pages as they are installed, in the build tree: the project's
# version in the .TH line, and the date of its release, the date of its
# section in CHANGELOG.md (the newest dated one, which must be the
# project's version's, unless a section "## Unreleased" above it gathers
# the changes towards the next); the shortcut program's page under the
# name it is built with (the page names its program through the string
# PN, and in its NAME and .TH lines); on Windows, a SEE ALSO of the pages
# a Windows reader has, the other program's.
if(WIN32)
  set(page_name link)
else()
  set(page_name ${LINK_PROGRAM_NAME})
endif()
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md newest_heading REGEX "^## " LIMIT_COUNT 1)
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md release_heading REGEX "^## [^ ]+ - " LIMIT_COUNT 1)
if(release_heading MATCHES "^## ([^ ]+) - ([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])$")
  set(release_version ${CMAKE_MATCH_1})
  set(release_date ${CMAKE_MATCH_2})
endif()
if(NOT release_date OR (NOT release_version STREQUAL PROJECT_VERSION AND NOT newest_heading STREQUAL "## Unreleased"))
  message(FATAL_ERROR "CHANGELOG.md: its newest dated section is not \"## ${PROJECT_VERSION} - YYYY-MM-DD\", "
                      "and no \"## Unreleased\" is above it")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
function(configure_manual_page source output see_also_on_windows)
  file(READ ${source} page)
  string(REGEX REPLACE "\n(\\.TH [^ \n]+ 1) [0-9-]+ " "\n\\1 ${release_date} " page "${page}")
  string(REGEX REPLACE "\n(\\.TH [^\n]*)\"varnex-and-link\"" "\n\\1\"varnex-and-link ${PROJECT_VERSION}\""
         page "${page}")
  if(NOT page MATCHES "\"varnex-and-link ${PROJECT_VERSION}\"")
    message(FATAL_ERROR "${source}: no .TH line with \"varnex-and-link\" for the version")
  endif()
  if(WIN32)
    string(REGEX REPLACE "\n\\.SH SEE ALSO\n.*$" "\n.SH SEE ALSO\n.BR ${see_also_on_windows} (1)\n" page "${page}")
  endif()
  if(source STREQUAL "${PROJECT_SOURCE_DIR}/man/mklnk.1")
    string(TOUPPER "${page_name}" upper)
    string(REPLACE "\n.ds PN mklnk\n" "\n.ds PN ${page_name}\n" page "${page}")
    string(REPLACE "\n.TH MKLNK " "\n.TH ${upper} " page "${page}")
    string(REPLACE "\n.SH NAME\nmklnk " "\n.SH NAME\n${page_name} " page "${page}")
  endif()
  file(CONFIGURE OUTPUT ${output} CONTENT "${page}" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()
set(varnex_page ${CMAKE_BINARY_DIR}/man/varnex.1)
set(link_page ${CMAKE_BINARY_DIR}/man/${page_name}.1)
configure_manual_page(${PROJECT_SOURCE_DIR}/man/varnex.1 ${varnex_page} link)
configure_manual_page(${PROJECT_SOURCE_DIR}/man/mklnk.1 ${link_page} varnex)

# add_filtered_document(FROM TO COMMAND...): TO in the build tree is what
# COMMAND prints for FROM (a page rendered, a file compressed).
function(add_filtered_document from to)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${to}
    COMMAND ${ARGN} ${from} > ${CMAKE_BINARY_DIR}/${to}
    DEPENDS ${from} VERBATIM)
endfunction()

set(CPACK_PACKAGE_VENDOR "The varnex and link authors")
set(CPACK_PACKAGE_CONTACT "The varnex and link authors <maintainers@varnex-and-link.invalid>")

if(WIN32)
  # A folder to unpack anywhere: the programs and documents side by side.
  set(program_dir .)
  set(doc_dir .)
else()
  set(program_dir ${CMAKE_INSTALL_BINDIR})
  set(doc_dir ${CMAKE_INSTALL_DOCDIR})
endif()

install(TARGETS varnex link_tool RUNTIME DESTINATION ${program_dir} COMPONENT programs)
if(WIN32)
  # Text for Windows has CR LF line ends, which varnex itself gives README
  # and the licence: varnex built for the machine that builds, beside the
  # Windows build, since a program of the Windows build does not run here.
  include(ExternalProject)
  set(host_varnex ${CMAKE_BINARY_DIR}/host/bin/varnex)
  # Under make the inner build takes its jobs from the outer one's.
  if(CMAKE_GENERATOR MATCHES "Make")
    set(host_build "$(MAKE)" varnex)
  else()
    set(host_build ${CMAKE_COMMAND} --build <BINARY_DIR> --target varnex)
  endif()
  ExternalProject_Add(host_varnex
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/host
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
    BUILD_COMMAND ${host_build}
    BUILD_BYPRODUCTS ${host_varnex}
    INSTALL_COMMAND "")
  set(readme ${CMAKE_BINARY_DIR}/crlf/README.md)
  set(licence ${CMAKE_BINARY_DIR}/crlf/LICENSE.txt)
  foreach(pair "README.md|${readme}" "LICENSE|${licence}")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 from)
    list(GET pair 1 to)
    add_custom_command(OUTPUT ${to}
      COMMAND ${CMAKE_COMMAND} -DVARNEX=${host_varnex} -DIN=${PROJECT_SOURCE_DIR}/${from} -DOUT=${to}
              -P ${CMAKE_CURRENT_LIST_DIR}/crlf_text.cmake
      DEPENDS host_varnex ${PROJECT_SOURCE_DIR}/${from} ${CMAKE_CURRENT_LIST_DIR}/crlf_text.cmake VERBATIM)
  endforeach()
  add_custom_target(windows_text ALL DEPENDS ${readme} ${licence})
  install(FILES ${readme} DESTINATION ${doc_dir} COMPONENT docs)
  install(FILES ${licence} DESTINATION ${doc_dir} COMPONENT licence)
else()
  install(FILES README.md DESTINATION ${doc_dir} COMPONENT docs)
  # Debian's own form of the licence and the changelog, for the .deb; the
  # plain licence for everything else.
  install(FILES LICENSE DESTINATION ${doc_dir} RENAME LICENSE.txt COMPONENT licence)
endif()

if(WIN32)
  # Windows has no man: the pages go beside the programs as HTML, rendered
  # by mandoc (Debian package mandoc).
  find_program(MANDOC mandoc REQUIRED)
  set(html ${CMAKE_BINARY_DIR}/man/varnex.html ${CMAKE_BINARY_DIR}/man/link.html)
  add_filtered_document(${varnex_page} man/varnex.html ${MANDOC} -T html)
  add_filtered_document(${link_page} man/link.html ${MANDOC} -T html)
  add_custom_target(manual_pages ALL DEPENDS ${html})
  install(FILES ${html} DESTINATION ${doc_dir} COMPONENT docs)
endif()

if(NOT WIN32)
  # The completion of both programs by bash: one script, under each name
  # where bash-completion looks for a command's.
  configure_file(${PROJECT_SOURCE_DIR}/packaging/completion.bash.in ${CMAKE_BINARY_DIR}/completion/varnex @ONLY)
  foreach(program varnex ${LINK_PROGRAM_NAME})
    install(FILES ${CMAKE_BINARY_DIR}/completion/varnex DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
            RENAME ${program} COMPONENT programs)
  endforeach()

  # Stripped as Debian's own packages are: the symbols, and the compiler's
  # notes of its version.
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(program varnex ${LINK_PROGRAM_NAME})
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                                --strip-unneeded \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${program_dir}/\${program}\"
                        RESULT_VARIABLE stripped)
        if(NOT stripped EQUAL 0)
          message(FATAL_ERROR \"cannot strip \${program}\")
        endif()
      endforeach()
    endif()" COMPONENT programs)

  # The changelog in Debian's form.
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog
    COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/CHANGELOG.md -DOUT=${CMAKE_BINARY_DIR}/changelog
            -DPACKAGE=${PROJECT_NAME} "-DMAINTAINER=${CPACK_PACKAGE_CONTACT}"
            -P ${CMAKE_CURRENT_LIST_DIR}/debian_changelog.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${CMAKE_CURRENT_LIST_DIR}/debian_changelog.cmake
            ${CMAKE_CURRENT_LIST_DIR}/dates.cmake VERBATIM)

  # Compressed as Debian wants them, without a name or time in the header,
  # so that the same sources give the same bytes.
  add_filtered_document(${varnex_page} man/varnex.1.gz gzip -9n -c)
  add_filtered_document(${link_page} man/${LINK_PROGRAM_NAME}.1.gz gzip -9n -c)
  add_filtered_document(${CMAKE_BINARY_DIR}/changelog changelog.gz gzip -9n -c)
  add_custom_target(compressed_documents ALL DEPENDS ${CMAKE_BINARY_DIR}/man/varnex.1.gz
                    ${CMAKE_BINARY_DIR}/man/${LINK_PROGRAM_NAME}.1.gz ${CMAKE_BINARY_DIR}/changelog.gz)
  install(FILES ${CMAKE_BINARY_DIR}/man/varnex.1.gz ${CMAKE_BINARY_DIR}/man/${LINK_PROGRAM_NAME}.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT docs)
  install(FILES ${CMAKE_BINARY_DIR}/changelog.gz ${PROJECT_SOURCE_DIR}/packaging/debian/copyright
          DESTINATION ${doc_dir} COMPONENT debian)
endif()

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "copy a file replacing a string; write Windows shortcuts")
set(CPACK_PACKAGE_DESCRIPTION "varnex copies a file byte for byte and replaces every occurrence of a
search string on the way; by default every LF becomes CR LF, which makes
text files for Windows. It streams inputs of any size, pipes and devices
included, through windows of 1 MiB and prints three report lines for each.
.
${LINK_PROGRAM_NAME} reads a parameter file of four lines (the shortcut's name, its
target, its icon file and its working folder) and writes a Windows shell
shortcut (.lnk) onto the desktop, in the format that Windows, Wine and
other readers accept: for Windows machines, shares and Wine prefixes.
.
Both are meant for scripts: they talk to their caller only through their
arguments, short lines on standard output and the exit code.")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
# One package per generator, holding the components meant for it.
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
if(WIN32)
  # The .zip, and the installer (cmake/msi.cmake).
  set(CPACK_GENERATOR ZIP External)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_SYSTEM_NAME win64)
  else()
    set(CPACK_SYSTEM_NAME win32)
  endif()
  set(CPACK_EXTERNAL_ENABLE_STAGING ON)
  set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/msi.cmake)
  set(CPACK_MSI_SOURCE ${PROJECT_SOURCE_DIR}/packaging/windows/varnex-and-link.wxs)
else()
  set(CPACK_GENERATOR DEB TGZ)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The libraries it needs, as dpkg-shlibdeps finds them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

# The source as it is tracked, and nothing built from it.
set(CPACK_SOURCE_GENERATOR TXZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION})
# (CPack writes these into its configuration, where they are read once
# more: each escape takes two backslashes.)
string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\\\\\1" source_pattern "${PROJECT_SOURCE_DIR}")
set(CPACK_SOURCE_IGNORE_FILES "^${source_pattern}/\\\\.git(/|$)" "^${source_pattern}/build[^/]*(/|$)"
    "^${source_pattern}/_CPack_Packages(/|$)" "^${source_pattern}/packages(/|$)")

set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/cpack_options.cmake)
configure_file(${CMAKE_CURRENT_LIST_DIR}/cpack_options.cmake.in ${CPACK_PROJECT_CONFIG_FILE} @ONLY)
include(CPack)
