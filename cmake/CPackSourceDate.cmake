# SPDX-License-Identifier: MIT
# Read by cpack before it packs: CPack's DEB generator stamps every file with SOURCE_DATE_EPOCH when it is
# set. When it is not, the commit's time stands in, so that two builds of one commit give the same bytes:
# in a tree unpacked from the source tarball the time its source-stamp records (even inside a packager's
# own git repository), and in a git checkout the last commit's time. The order is packaging/source.sh's.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(nubrix_stamp ${CPACK_NUBRIX_SOURCE_DIR}/source-stamp)
  if(EXISTS ${nubrix_stamp})
    file(STRINGS ${nubrix_stamp} nubrix_stamp_time REGEX "^time [0-9]+$" LIMIT_COUNT 1)
    if(NOT nubrix_stamp_time)
      message(FATAL_ERROR "nubrix: ${nubrix_stamp} has no line 'time SECONDS'")
    endif()
    string(REPLACE "time " "" nubrix_stamp_time "${nubrix_stamp_time}")
    set(ENV{SOURCE_DATE_EPOCH} ${nubrix_stamp_time})
  else()
    find_program(nubrix_git git)
    if(nubrix_git)
      # Only the source directory's own work tree: not a repository that merely encloses it.
      execute_process(COMMAND ${nubrix_git} -C ${CPACK_NUBRIX_SOURCE_DIR} rev-parse --show-toplevel
                      OUTPUT_VARIABLE nubrix_top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                      RESULT_VARIABLE nubrix_git_status)
      file(REAL_PATH "${CPACK_NUBRIX_SOURCE_DIR}" nubrix_source_real)
      if(nubrix_git_status EQUAL 0 AND EXISTS "${nubrix_top}")
        file(REAL_PATH "${nubrix_top}" nubrix_top)
      endif()
      if(nubrix_git_status EQUAL 0 AND nubrix_top STREQUAL nubrix_source_real)
        execute_process(COMMAND ${nubrix_git} -C ${CPACK_NUBRIX_SOURCE_DIR} log -1 --format=%ct
                        OUTPUT_VARIABLE nubrix_commit_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                        RESULT_VARIABLE nubrix_git_status)
        if(nubrix_git_status EQUAL 0 AND nubrix_commit_time MATCHES "^[0-9]+$")
          set(ENV{SOURCE_DATE_EPOCH} ${nubrix_commit_time})
        endif()
      endif()
    endif()
  endif()
endif()
