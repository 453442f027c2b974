# SPDX-License-Identifier: MIT
# Installation (cmake --install, honouring CMAKE_INSTALL_PREFIX and DESTDIR) and the Debian package
# (cpack -G DEB). Both install the same tree: the executable, the manual page and the changelog compressed as
# Debian wants them (gzip -9n: no name, no time stamp, so the bytes depend on the contents alone), the
# release notes (NEWS), the machine-readable copyright file, and the bash, zsh and fish completions; the package also holds lintian's
# override for a static executable.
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
# NEWS, the release notes, as they are (dh_compress compresses it in the Debian source package's build).
install(FILES ${PROJECT_BINARY_DIR}/doc/changelog.gz doc/copyright NEWS DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES completion/nubrix.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME nubrix)
# zsh looks for functions in <its prefix>/share/zsh/site-functions and, as built by Debian and others, in
# /usr/local/share/zsh/site-functions: that is where `cmake --install` puts the completion, for any prefix.
# Debian's zsh has no /usr/share/zsh/site-functions in its fpath; its README.Debian asks other packages for
# /usr/share/zsh/vendor-completions instead, which the Debian package alone installs (a component of its own,
# CPACK_INSTALL_CMAKE_PROJECTS below). fish reads /usr/share/fish/vendor_completions.d, and the same folder
# under each directory of XDG_DATA_DIRS, which names no other prefix unless the user's environment sets it.
install(FILES completion/_nubrix DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions COMPONENT zsh_site)
install(FILES completion/_nubrix DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions COMPONENT zsh_debian
        EXCLUDE_FROM_ALL)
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
# The package installs every rule of the default component, zsh's completion where Debian's zsh looks
# (zsh_debian, instead of zsh_site), and, for a static executable, lintian's override (below).
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};Unspecified;/"
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};zsh_debian;/")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Directories the package creates get the modes Debian expects, whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
# The package's architecture is the target's, not the build machine's (which is all CPack would ask dpkg
# for): dpkg-architecture (package dpkg-dev) names the Debian architecture of the compiler's GNU triplet, which
# tells armel from armhf.
execute_process(COMMAND ${CMAKE_C_COMPILER} -dumpmachine OUTPUT_VARIABLE nubrix_triplet
                OUTPUT_STRIP_TRAILING_WHITESPACE)
find_program(NUBRIX_DPKG_ARCHITECTURE dpkg-architecture)
if(NUBRIX_DPKG_ARCHITECTURE)
  execute_process(COMMAND ${NUBRIX_DPKG_ARCHITECTURE} -t ${nubrix_triplet} -qDEB_HOST_ARCH
                  OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE AND CMAKE_CROSSCOMPILING)
  message(WARNING "nubrix: dpkg-architecture (package dpkg-dev) cannot name the Debian architecture of "
                  "${nubrix_triplet}; a Debian package built here would be labelled with the build machine's")
endif()
if(NUBRIX_LINK_MODE STREQUAL "static PIE")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "")  # a static executable needs nothing
  # lintian takes a static PIE (ET_DYN, no interpreter) for a shared library without its prerequisites. The
  # override is for the package alone: a component of its own that `cmake --install` leaves out, and that
  # CPack installs beside everything else (CPACK_INSTALL_CMAKE_PROJECTS below).
  install(FILES cmake/lintian-overrides RENAME nubrix DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          COMPONENT lintian EXCLUDE_FROM_ALL)
  list(APPEND CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};lintian;/")
else()
  # The C library at least as new as the newest symbol version the executable binds, as dpkg-shlibdeps would
  # say; cmake/CPackProjectConfig.cmake reads it from the built executable when cpack runs. (dpkg-shlibdeps
  # itself needs the target's libc6 in dpkg's database, which a cross build does not have.)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
  set(CPACK_NUBRIX_GLIBC_EXECUTABLE ${PROJECT_BINARY_DIR}/nubrix)
  set(CPACK_NUBRIX_OBJDUMP ${CMAKE_OBJDUMP})
endif()
# A reproducible package: file times come from SOURCE_DATE_EPOCH, or else from the last commit.
set(CPACK_NUBRIX_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/CPackProjectConfig.cmake)
include(CPack)
