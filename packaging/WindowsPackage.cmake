# The Windows download of the command line (cpack -G ZIP):
# veldo-cli-VERSION-windows-x64.zip holding the stripped veldo-cli.exe (with
# its manifest and version resource), the README's command-line section as a
# text file, the licence and the samples.
enable_language(RC)

# The manifest and the version resource, linked into veldo-cli.exe.
set(VELDO_VERSION_QUAD ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0)
set(VELDO_MANIFEST ${CMAKE_BINARY_DIR}/generated/veldo-cli.manifest)
configure_file(packaging/windows/veldo-cli.manifest ${VELDO_MANIFEST} @ONLY)
configure_file(packaging/windows/veldo-cli.rc.in ${CMAKE_BINARY_DIR}/generated/veldo-cli.rc @ONLY)
target_sources(veldo-cli PRIVATE ${CMAKE_BINARY_DIR}/generated/veldo-cli.rc)
set_source_files_properties(${CMAKE_BINARY_DIR}/generated/veldo-cli.rc PROPERTIES OBJECT_DEPENDS ${VELDO_MANIFEST})

# The README's command-line section, as it stands when configuring.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS README.md)
file(READ README.md veldo_readme)
string(FIND "${veldo_readme}" "\n## The command-line tool\n" veldo_from)
if(veldo_from LESS 0)
  message(FATAL_ERROR "README.md has no section \"## The command-line tool\"")
endif()
math(EXPR veldo_from "${veldo_from} + 1")
string(SUBSTRING "${veldo_readme}" ${veldo_from} -1 veldo_cli_text)
string(FIND "${veldo_cli_text}" "\n## " veldo_to)
string(SUBSTRING "${veldo_cli_text}" 0 ${veldo_to} veldo_cli_text)
file(WRITE ${CMAKE_BINARY_DIR}/generated/README-veldo-cli.txt "Veldo ${PROJECT_VERSION} for Windows\n\n${veldo_cli_text}")

install(TARGETS veldo-cli RUNTIME DESTINATION .)
install(FILES ${CMAKE_BINARY_DIR}/generated/README-veldo-cli.txt DESTINATION . RENAME README.txt)
install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
install(DIRECTORY samples/ DESTINATION samples)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME veldo-cli)
set(CPACK_PACKAGE_VENDOR "Harrow Labs")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME veldo-cli-${PROJECT_VERSION}-windows-x64)
set(CPACK_STRIP_FILES ON)
include(CPack)
