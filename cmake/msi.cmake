# CPack's External generator for Windows: the installer (.msi), built on
# Linux with Debian's msitools. wixl builds it from
# packaging/windows/varnex-and-link.wxs; it has no Environment element, so
# msibuild adds the Environment table that puts the install folder onto
# the system PATH (and takes it off again on removal), with the actions
# that write and remove it. Runs inside cpack, on what it has staged.
set(package_wixl wixl)
set(package_msibuild msitools)
foreach(tool wixl msibuild)
  find_program(${tool}_program ${tool})
  if(NOT ${tool}_program)
    message(FATAL_ERROR "${tool} (Debian package ${package_${tool}}) is needed for the .msi")
  endif()
endforeach()

if(CPACK_SYSTEM_NAME STREQUAL "win64")
  set(arch x64)
  set(width 64)
  set(program_files ProgramFiles64Folder)
  set(win64 yes)
  # Fixed for ever, so that each version upgrades the one before.
  set(upgrade_code 5D06409B-5F67-4D90-A896-BC00A823556F)
  set(component_guid DF89920E-9305-46F1-B54D-4776252B4396)
else()
  set(arch x86)
  set(width 32)
  set(program_files ProgramFilesFolder)
  set(win64 no)
  set(upgrade_code 46FEB394-5A33-424F-877E-A57749F727DA)
  set(component_guid 2D54EDA8-9C5E-41F3-A23F-2B555876F220)
endif()

# wixl takes the files by names relative to where it runs.
set(files ${CPACK_TOPLEVEL_DIRECTORY}/msi-files)
file(REMOVE_RECURSE ${files})
file(MAKE_DIRECTORY ${files})
foreach(name varnex.exe link.exe README.md LICENSE.txt varnex.html link.html)
  file(GLOB_RECURSE found ${CPACK_TEMPORARY_DIRECTORY}/*/${name} ${CPACK_TEMPORARY_DIRECTORY}/${name})
  list(LENGTH found count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "the staged files hold ${count} of ${name}")
  endif()
  file(COPY ${found} DESTINATION ${files})
endforeach()

set(msi ${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.msi)
execute_process(COMMAND ${wixl_program} -a ${arch} -D Version=${CPACK_PACKAGE_VERSION}
                        -D UpgradeCode=${upgrade_code} -D ComponentGuid=${component_guid}
                        -D ProgramFiles=${program_files} -D Win64=${win64} -D Width=${width}
                        -o ${msi} ${CPACK_MSI_SOURCE}
                WORKING_DIRECTORY ${files} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "wixl failed")
endif()

# The install folder on the system PATH, from install to removal. At its
# front: Wine's msi, removing an entry at the end, leaves the separator
# before it, and a reinstall or an upgrade then puts the folder after an
# empty element, where Wine's cmd stops searching.
file(WRITE ${files}/Environment.idt
  "Environment\tName\tValue\tComponent_\n"
  "s72\tl255\tL255\ts72\n"
  "Environment\tEnvironment\n"
  "SystemPath\t=-*PATH\t[INSTALLDIR];[~]\tPrograms\n")
set(sequence "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES")
execute_process(COMMAND ${msibuild_program} ${msi} -i ${files}/Environment.idt
                        -q "${sequence} ('RemoveEnvironmentStrings', 3300)"
                        -q "${sequence} ('WriteEnvironmentStrings', 5200)"
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "msibuild failed")
endif()
set(CPACK_EXTERNAL_BUILT_PACKAGES ${msi})
