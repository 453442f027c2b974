# SPDX-License-Identifier: MIT
# Read by cpack before it packs (CPACK_PROJECT_CONFIG_FILE): settings that depend on what was built or on
# when, rather than on the configuration.
include(${CMAKE_CURRENT_LIST_DIR}/CPackSourceDate.cmake)

# A dynamic executable depends on the C library by the newest GLIBC_ symbol version it binds: a libc6 older
# than that could not run it.
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_NUBRIX_GLIBC_EXECUTABLE)
  execute_process(COMMAND ${CPACK_NUBRIX_OBJDUMP} -T ${CPACK_NUBRIX_GLIBC_EXECUTABLE}
                  OUTPUT_VARIABLE nubrix_symbols RESULT_VARIABLE nubrix_objdump_status)
  if(NOT nubrix_objdump_status EQUAL 0)
    message(FATAL_ERROR "nubrix: ${CPACK_NUBRIX_OBJDUMP} cannot read ${CPACK_NUBRIX_GLIBC_EXECUTABLE}")
  endif()
  string(REGEX MATCHALL "GLIBC_[0-9]+(\\.[0-9]+)*" nubrix_versions "${nubrix_symbols}")
  set(nubrix_newest "")
  foreach(version ${nubrix_versions})
    string(REPLACE "GLIBC_" "" version ${version})
    if(nubrix_newest STREQUAL "" OR version VERSION_GREATER nubrix_newest)
      set(nubrix_newest ${version})
    endif()
  endforeach()
  if(nubrix_newest)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= ${nubrix_newest})")
  endif()
endif()
