# Each Windows program carries a version resource (file and product
# version, names, copyright) and the application manifest.
function(add_windows_resources target program description)
  set(PROGRAM ${program})
  set(DESCRIPTION "${description}")
  set(MANIFEST ${PROJECT_SOURCE_DIR}/packaging/windows/app.manifest)
  set(rc ${CMAKE_BINARY_DIR}/resources/${program}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${MANIFEST})
endfunction()
