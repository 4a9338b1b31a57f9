# Installation and the Debian package (cpack -G DEB): veldo (when the desktop
# program is built), veldo-cli and veldo-thumbnailer, with the desktop entry,
# the icon, the file types and the thumbnailer entry. The desktop's own
# packages pick these up through their dpkg triggers (update-mime-database,
# update-desktop-database, gtk-update-icon-cache), so the package needs no
# maintainer scripts.
include(GNUInstallDirs)

set(veldo_programs veldo-cli)
# The thumbnailer writes PNG files: it and its entry come only with PNG support.
if(TARGET veldo-thumbnailer)
  list(APPEND veldo_programs veldo-thumbnailer)
  install(FILES packaging/veldo.thumbnailer DESTINATION ${CMAKE_INSTALL_DATADIR}/thumbnailers)
endif()
if(TARGET veldo)
  list(APPEND veldo_programs veldo)
endif()
install(TARGETS ${veldo_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES packaging/veldo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/veldo-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME veldo.xml)
install(FILES packaging/veldo.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veldo)
set(CPACK_PACKAGE_VENDOR "Harrow Labs")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "MAT texture viewer, converter and GOB packer for Sith engine games")
set(CPACK_PACKAGE_CONTACT "Harrow Labs <veldo@harrowlabs.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libspng is loaded when a PNG is first read or written, so dpkg-shlibdeps
# cannot see it among the programs' libraries.
if(VELDO_WITH_PNG)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libspng0 (>= 0.7.0)")
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info, desktop-file-utils")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Veldo opens, converts and builds the MAT textures of the Sith engine games.\n The desktop program veldo shows every cell and mip, colour maps and game containers;\n veldo-cli converts, extracts and packs GOB containers; veldo-thumbnailer gives\n file managers pictures of MAT textures.")
include(CPack)
