# Installation and the Debian package (cpack -G DEB): veldo (when the desktop
# program is built), veldo-cli and veldo-thumbnailer, with their manual pages,
# the desktop entry, the AppStream metainfo, the icon, the file types, the
# thumbnailer entry, bash completion, the copyright file and the changelog.
# The desktop's own packages pick these up through their dpkg triggers
# (update-mime-database, update-desktop-database, gtk-update-icon-cache), so
# the package needs no maintainer scripts.

include(GNUInstallDirs)
# Debian's documentation folder is named after the package, not the project.
set(veldo_docdir ${CMAKE_INSTALL_DATADIR}/doc/veldo)

set(veldo_programs veldo-cli)
# The thumbnailer writes PNG files: it and its entry come only with PNG support.
if(TARGET veldo-thumbnailer)
  list(APPEND veldo_programs veldo-thumbnailer)
  install(FILES packaging/veldo.thumbnailer DESTINATION ${CMAKE_INSTALL_DATADIR}/thumbnailers)
endif()
if(TARGET veldo)
  list(APPEND veldo_programs veldo)
  install(FILES packaging/veldo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES packaging/com.harrowlabs.veldo.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()
install(TARGETS ${veldo_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# As Debian's own packages: the compilers' .comment section goes too.
foreach(program IN LISTS veldo_programs)
  install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\")")
endforeach()
install(FILES packaging/veldo-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME veldo.xml)
install(FILES packaging/veldo.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES packaging/veldo-cli.bash-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME veldo-cli)
install(FILES README.md DESTINATION ${veldo_docdir})
install(FILES packaging/copyright DESTINATION ${veldo_docdir})

# The changelog, compressed as Debian wants it (gzip -9n: no name, no time).
set(veldo_changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(
  OUTPUT ${veldo_changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/packaging/changelog > ${veldo_changelog}
  DEPENDS packaging/changelog
  VERBATIM)

# Manual pages, written at build time from each program's --help by help2man.
find_program(VELDO_HELP2MAN help2man)
if(NOT VELDO_HELP2MAN)
  message(FATAL_ERROR "help2man is needed to write the manual pages: apt-get install help2man "
                      "(scripts/setup-deps.sh installs it)")
endif()
set(veldo_summary_veldo-cli "convert, inspect and pack MAT textures and GOB containers of Sith engine games")
set(veldo_summary_veldo-thumbnailer "file-manager thumbnails of MAT textures")
set(veldo_summary_veldo "view, convert and build MAT textures of Sith engine games")
set(veldo_man_pages ${veldo_changelog})
foreach(program IN LISTS veldo_programs)
  set(page ${CMAKE_BINARY_DIR}/man/${program}.1.gz)
  set(subcommands OFF)
  if(program STREQUAL "veldo-cli")
    set(subcommands ON)
  endif()
  add_custom_command(
    OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -DHELP2MAN=${VELDO_HELP2MAN} -DPROGRAM=$<TARGET_FILE:${program}> -DNAME=${program}
            "-DSUMMARY=${veldo_summary_${program}}" -DOUT=${page} -DSUBCOMMANDS=${subcommands}
            -P ${CMAKE_SOURCE_DIR}/cmake/ManPage.cmake
    DEPENDS ${program} ${CMAKE_SOURCE_DIR}/cmake/ManPage.cmake
    COMMENT "Manual page of ${program}"
    VERBATIM)
  list(APPEND veldo_man_pages ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_target(veldo-package-docs ALL DEPENDS ${veldo_man_pages})
install(FILES ${veldo_changelog} DESTINATION ${veldo_docdir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veldo)
set(CPACK_PACKAGE_VENDOR "Harrow Labs")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "MAT texture viewer, converter and GOB packer for Sith engine games")
set(CPACK_PACKAGE_CONTACT "Harrow Labs <veldo@harrowlabs.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The programs go in without their debugging sections.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libspng is loaded when a PNG is first read or written, so dpkg-shlibdeps
# cannot see it among the programs' libraries.
if(VELDO_WITH_PNG)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libspng0 (>= 0.7.0)")
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info, desktop-file-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
# One text, wrapped by apt: cpack starts each line with the one space that
# marks a continued paragraph (a second space would show the line as it is).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Veldo opens, converts and builds the MAT textures of the Sith engine games.\nThe desktop program veldo shows every cell and mip, colour maps and game\ncontainers; veldo-cli converts, extracts and packs GOB containers;\nveldo-thumbnailer gives file managers pictures of MAT textures.")
include(CPack)
