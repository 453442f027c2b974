# SPDX-License-Identifier: MIT
# Which C library the C compiler targets, asked of the compiler itself with its flags and sysroot: glibc
# where its headers define __GLIBC__; musl where they do not and musl's own headers are read (musl defines no
# macro of its name, but its <stdio.h> marks each type it declared, FILE among them, with __DEFINED_FILE) or
# the compiler's target names musl. Nothing here reads where a distribution keeps its headers, so a native
# compiler of a musl system (Alpine's gcc, musl-gcc) is taken for musl and Debian's gcc for glibc.
#
# nubrix_compiler_libc(<var>) sets <var> to glibc or musl, and stops configure for any other C library.
include(CheckCSourceCompiles)

function(nubrix_compiler_libc var)
  check_c_source_compiles("#include <stdio.h>
#ifndef __GLIBC__
#error not glibc
#endif
int main(void) { return 0; }" NUBRIX_COMPILER_TARGETS_GLIBC)
  check_c_source_compiles("#include <stdio.h>
#if defined(__GLIBC__) || !defined(__DEFINED_FILE)
#error not musl
#endif
int main(void) { return 0; }" NUBRIX_COMPILER_READS_MUSL_HEADERS)
  execute_process(COMMAND ${CMAKE_C_COMPILER} -dumpmachine OUTPUT_VARIABLE machine OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET)
  if(NUBRIX_COMPILER_TARGETS_GLIBC)
    set(${var} glibc PARENT_SCOPE)
  elseif(NUBRIX_COMPILER_READS_MUSL_HEADERS OR machine MATCHES "-musl")
    set(${var} musl PARENT_SCOPE)
  else()
    message(FATAL_ERROR "nubrix: ${CMAKE_C_COMPILER} (${machine}) targets neither glibc nor musl")
  endif()
endfunction()
