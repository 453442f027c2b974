# SPDX-License-Identifier: MIT
# Read by cpack before it packs: CPack's DEB generator stamps every file with SOURCE_DATE_EPOCH when it is
# set. When it is not and the source is a git checkout, the last commit's time stands in, so that two builds
# of one commit give the same bytes.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  find_program(nubrix_git git)
  if(nubrix_git)
    execute_process(COMMAND ${nubrix_git} -C ${CPACK_NUBRIX_SOURCE_DIR} log -1 --format=%ct
                    OUTPUT_VARIABLE nubrix_commit_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                    RESULT_VARIABLE nubrix_git_status)
    if(nubrix_git_status EQUAL 0 AND nubrix_commit_time MATCHES "^[0-9]+$")
      set(ENV{SOURCE_DATE_EPOCH} ${nubrix_commit_time})
    endif()
  endif()
endif()
