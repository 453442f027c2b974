# SPDX-License-Identifier: MIT
# Tests of cmake/ErrnoNames.cmake, fed what a compiler's `-dM -E` might print (tests/fake_defines_compiler.sh
# prints it): it must write the lists and the numbering flag the headers define, and stop configure, saying
# why, on each way the output can be unusable.
# usage: cmake -DSOURCE_DIR=<repository> -DWORK=<scratch directory> -P errno_names_test.cmake
# (with -DCASE=<name> as well it runs that case's generator alone: the test runs each so, in its own process)

# Each case: its name, what <errno.h> defines, what <asm-generic/errno.h> defines ("-": the header is missing),
# and "header" with the lines the header written must hold (separated by |), or "fails" with the message
# configure must stop with.
set(generic "#define EPERM 1\n#define EAGAIN 11\n#define EWOULDBLOCK EAGAIN\n#define EOPNOTSUPP 95\n#define EDEADLK 35\n#define EDEADLOCK EDEADLK\n")
set(cases
  aliases_and_own_errors
  "#define EPERM 1\n#define __ERRNO_H 1\n#define EAGAIN 11\n#define EWOULDBLOCK EAGAIN\n#define EOPNOTSUPP 95\n#define ENOTSUP EOPNOTSUPP\n#define EDEADLK 45\n#define EDEADLOCK 56\n#define EINIT 141\n"
  "${generic}" header
  "X(EPERM, EPERM)|X(EWOULDBLOCK, EAGAIN)|X(ENOTSUP, EOPNOTSUPP)|X(EDEADLOCK, EDEADLOCK)|X(EINIT, EINIT)|X(EWOULDBLOCK, 11)|X(EDEADLOCK, 35)|#define NUBRIX_TARGET_NUMBERS_ERRORS_AS_X86_64 0"

  numbered_as_the_generic_list
  "#define EPERM 1\n#define EAGAIN 11\n#define EWOULDBLOCK EAGAIN\n#define EOPNOTSUPP 95\n#define ENOTSUP EOPNOTSUPP\n#define EDEADLK 35\n#define EDEADLOCK EDEADLK\n"
  "${generic}" header "#define NUBRIX_TARGET_NUMBERS_ERRORS_AS_X86_64 1"

  one_number_apart
  "#define EPERM 1\n#define EAGAIN 11\n#define EWOULDBLOCK EAGAIN\n#define EOPNOTSUPP 95\n#define EDEADLK 35\n#define EDEADLOCK 58\n"
  "${generic}" header "#define NUBRIX_TARGET_NUMBERS_ERRORS_AS_X86_64 0"

  no_errno_header - "${generic}" fails "cannot read <errno.h>"
  no_generic_header "#define EPERM 1\n" - fails "cannot read <asm-generic/errno.h>"
  no_error_names "#define __ERRNO_H 1\n#define errno (*__errno_location ())\n" "${generic}" fails "<errno.h> defines no error name"
  an_expression "#define EPERM 1\n#define EFOO (-1)\n" "${generic}" fails "defines an error name as neither a number nor a name: #define EFOO (-1)"
  an_alias_of_nothing "#define EPERM 1\n#define ENOTSUP EOPNOTSUPP\n" "${generic}" fails "stands for EOPNOTSUPP, which is not defined"
  an_alias_loop "#define EPERM 1\n#define EONE ETWO\n#define ETWO EONE\n" "${generic}" fails "the error name EONE is an alias without end"
  a_generic_alias_of_nothing "#define EPERM 1\n" "#define EPERM 1\n#define EWOULDBLOCK EAGAIN\n" fails "stands for EAGAIN, which is not defined"
)

if(DEFINED CASE)
  set(CMAKE_C_COMPILER ${SOURCE_DIR}/tests/fake_defines_compiler.sh)
  set(CMAKE_C_FLAGS ${WORK}/${CASE}/include)
  set(CMAKE_CURRENT_BINARY_DIR ${WORK}/${CASE})
  include(${SOURCE_DIR}/cmake/ErrnoNames.cmake)
  nubrix_generate_errno_names(${WORK}/${CASE}/errno_names.h)
  return()
endif()

set(failures 0)
list(LENGTH cases count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 5)
  math(EXPR j "${i} + 1")
  list(GET cases ${i} name)
  list(GET cases ${j} errno_h)
  math(EXPR j "${i} + 2")
  list(GET cases ${j} generic_h)
  math(EXPR j "${i} + 3")
  list(GET cases ${j} outcome)
  math(EXPR j "${i} + 4")
  list(GET cases ${j} expected)
  file(REMOVE_RECURSE ${WORK}/${name})
  file(MAKE_DIRECTORY ${WORK}/${name}/include/asm-generic)
  if(NOT errno_h STREQUAL "-")
    file(WRITE ${WORK}/${name}/include/errno.h "${errno_h}")
  endif()
  if(NOT generic_h STREQUAL "-")
    file(WRITE ${WORK}/${name}/include/asm-generic/errno.h "${generic_h}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} -DWORK=${WORK} -DCASE=${name}
                          -P ${CMAKE_CURRENT_LIST_FILE}
    OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
  if(outcome STREQUAL "fails")
    # CMake wraps a message's lines: compare with every run of blanks and newlines made one blank.
    string(REGEX REPLACE "[ \n]+" " " flat "${output}")
    string(FIND "${flat}" "${expected}" at)
    if(status EQUAL 0)
      message("FAIL ${name}: the generator accepted it")
      math(EXPR failures "${failures} + 1")
    elseif(at EQUAL -1)
      message("FAIL ${name}: the generator stopped, but not saying '${expected}':\n${output}")
      math(EXPR failures "${failures} + 1")
    else()
      message("ok ${name}: stopped with '${expected}'")
    endif()
  else()
    if(NOT status EQUAL 0)
      message("FAIL ${name}: the generator stopped:\n${output}")
      math(EXPR failures "${failures} + 1")
      continue()
    endif()
    file(READ ${WORK}/${name}/errno_names.h written)
    set(missing "")
    string(REPLACE "|" ";" expected "${expected}")
    foreach(line IN LISTS expected)
      string(FIND "${written}" "${line}" at)
      if(at EQUAL -1)
        list(APPEND missing "${line}")
      endif()
    endforeach()
    if(missing)
      message("FAIL ${name}: the header lacks '${missing}':\n${written}")
      math(EXPR failures "${failures} + 1")
    else()
      message("ok ${name}: the header holds what the headers define")
    endif()
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} of the generator's cases failed")
endif()
