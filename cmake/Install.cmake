# SPDX-License-Identifier: MIT
# Installation (cmake --install, honouring CMAKE_INSTALL_PREFIX and DESTDIR) and the Debian package
# (cpack -G DEB). Both install the same tree: the executable, the manual page and the changelog compressed as
# Debian wants them (gzip -9n: no name, no time stamp, so the bytes depend on the contents alone), the
# machine-readable copyright file, and the bash, zsh and fish completions.
include(GNUInstallDirs)

set(NUBRIX_PACKAGE_MAINTAINER "nubrix maintainers <maintainers@nubrix.invalid>"
    CACHE STRING "The Maintainer field of the Debian package, also named in its changelog")

find_program(NUBRIX_GZIP gzip REQUIRED)
configure_file(doc/nubrix.1 ${PROJECT_BINARY_DIR}/doc/nubrix.1 @ONLY)
configure_file(doc/changelog.in ${PROJECT_BINARY_DIR}/doc/changelog @ONLY)
foreach(document nubrix.1 changelog)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/doc/${document}.gz
    COMMAND ${NUBRIX_GZIP} -9n -c ${PROJECT_BINARY_DIR}/doc/${document} > ${PROJECT_BINARY_DIR}/doc/${document}.gz
    DEPENDS ${PROJECT_BINARY_DIR}/doc/${document} VERBATIM)
endforeach()
add_custom_target(nubrix_documents ALL DEPENDS ${PROJECT_BINARY_DIR}/doc/nubrix.1.gz ${PROJECT_BINARY_DIR}/doc/changelog.gz)

install(TARGETS nubrix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/doc/nubrix.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_BINARY_DIR}/doc/changelog.gz doc/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES completion/nubrix.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME nubrix)
install(FILES completion/_nubrix DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES completion/nubrix.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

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
# Directories the package creates get the modes Debian expects, whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
if(NUBRIX_LINK_MODE STREQUAL "static PIE")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "")  # a static executable needs nothing
  # lintian takes a static PIE (ET_DYN, no interpreter) for a shared library without its prerequisites.
  install(FILES cmake/lintian-overrides RENAME nubrix DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
endif()
# A reproducible package: file times come from SOURCE_DATE_EPOCH, or else from the last commit.
set(CPACK_NUBRIX_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/CPackSourceDate.cmake)
include(CPack)
