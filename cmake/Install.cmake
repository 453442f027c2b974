# SPDX-License-Identifier: MIT
# Installation (cmake --install, honouring CMAKE_INSTALL_PREFIX and DESTDIR) and the Debian package
# (cpack -G DEB).
include(GNUInstallDirs)

configure_file(doc/nubrix.1 ${PROJECT_BINARY_DIR}/doc/nubrix.1 @ONLY)

install(TARGETS nubrix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/doc/nubrix.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES completion/nubrix.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME nubrix)

set(NUBRIX_PACKAGE_MAINTAINER "nubrix maintainers <maintainers@nubrix.invalid>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME nubrix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "print the byte count or the line count of a file")
# CPack puts the summary first and indents each line of this by one blank.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "nubrix prints one count about one file: with -c its size in bytes from the\nfile's metadata, without reading it; with -l the number of newline bytes it\nholds, read start to end. It is made for scripts that run it in a loop.")
set(CPACK_PACKAGE_CONTACT ${NUBRIX_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${NUBRIX_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
if(NUBRIX_EXECUTABLE_LINK_OPTIONS MATCHES "-static")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "")  # a static executable needs nothing
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
endif()
include(CPack)
