# SPDX-License-Identifier: MIT
# Which C library the executable is linked against, and how; nubrix_link_like_tool() applies the same to the
# reference programs that are measured or compared against it.
#
# musl (Debian's musl-tools and musl-dev) is the default where it can serve: an x86-64 GCC build, static,
# unsanitized. Its start-up asks nothing of the processor, while glibc's static start-up runs dozens of CPUID
# instructions, each a trap to the hypervisor on a virtual machine; for a tool run thousands of times on small
# files that start-up is most of the cost. Elsewhere the build uses glibc: Debian's musl for i686 and arm64
# is a multiarch package of a foreign architecture, which a cross build cannot rely on being installed.
#
# Compiling C++ against musl: musl ships C headers only, so the tool's C++ objects are compiled with the C
# library's header directory replaced (-nostdinc) by musl's, keeping libstdc++'s headers and GCC's own
# (intrinsics). This is safe because src/ uses only header-only parts of the C++ library (span, string_view,
# optional, array, concepts) and nothing of its run-time, which the link enforces. libstdc++'s
# configuration header asks __GLIBC_PREREQ about glibc's version; defined as 0 it turns off the few
# glibc-only features it selects (gets, isinf and isnan for old glibc, the thread-id type), none of which the
# tool uses. The tool's sources are compiled a second time this way; the unit tests, fuzzers and
# benchmarks keep linking the glibc build of the same sources (nubrix_core).

set(NUBRIX_LIBC "" CACHE STRING "The C library to link the tool against: musl or glibc (empty: musl where usable)")
set_property(CACHE NUBRIX_LIBC PROPERTY STRINGS "" musl glibc)

set(nubrix_musl_include /usr/include/x86_64-linux-musl)
set(nubrix_musl_lib /usr/lib/x86_64-linux-musl)
set(nubrix_musl_usable OFF)
set(nubrix_musl_unusable_because "")
if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$" OR CMAKE_CROSSCOMPILING)
  set(nubrix_musl_unusable_because "it serves x86-64 native builds only")
elseif(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR NOT CMAKE_C_COMPILER_ID STREQUAL "GNU")
  set(nubrix_musl_unusable_because "it is set up for GCC only")
elseif(NUBRIX_SANITIZE OR NUBRIX_FUZZ OR NOT NUBRIX_STATIC)
  set(nubrix_musl_unusable_because "it is linked static and unsanitized only")
elseif(NOT EXISTS ${nubrix_musl_include}/stdio.h OR NOT EXISTS ${nubrix_musl_lib}/rcrt1.o)
  set(nubrix_musl_unusable_because "it is not installed (packages musl-tools and musl-dev)")
else()
  set(nubrix_musl_usable ON)
endif()

if(NUBRIX_LIBC STREQUAL "")
  set(NUBRIX_TOOL_LIBC glibc)
  if(nubrix_musl_usable)
    set(NUBRIX_TOOL_LIBC musl)
  endif()
elseif(NUBRIX_LIBC STREQUAL "musl" AND NOT nubrix_musl_usable)
  message(FATAL_ERROR "nubrix: NUBRIX_LIBC=musl, but musl cannot be used: ${nubrix_musl_unusable_because}")
elseif(NUBRIX_LIBC MATCHES "^(musl|glibc)$")
  set(NUBRIX_TOOL_LIBC ${NUBRIX_LIBC})
else()
  message(FATAL_ERROR "nubrix: NUBRIX_LIBC must be musl or glibc, not '${NUBRIX_LIBC}'")
endif()

if(NUBRIX_TOOL_LIBC STREQUAL "musl")
  set(NUBRIX_LINK_MODE "static PIE")
  execute_process(COMMAND ${CMAKE_C_COMPILER} -print-file-name=include OUTPUT_VARIABLE nubrix_gcc_include
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(nubrix_gcc_files "")
  foreach(file crtbeginS.o crtendS.o libgcc.a)
    execute_process(COMMAND ${CMAKE_C_COMPILER} -print-file-name=${file} OUTPUT_VARIABLE path
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    list(APPEND nubrix_gcc_files ${path})
  endforeach()
  list(GET nubrix_gcc_files 0 nubrix_crtbegin)
  list(GET nubrix_gcc_files 1 nubrix_crtend)
  list(GET nubrix_gcc_files 2 nubrix_libgcc)
  set(nubrix_cxx_headers "")
  foreach(dir ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES})
    if(dir MATCHES "c\\+\\+")
      list(APPEND nubrix_cxx_headers -isystem${dir})  # one word each: CMake drops repeated options
    endif()
  endforeach()
  set(NUBRIX_MUSL_COMPILE_OPTIONS
      -nostdinc "$<$<COMPILE_LANGUAGE:CXX>:${nubrix_cxx_headers};-D__GLIBC_PREREQ(major,minor)=0>"
      -isystem${nubrix_musl_include} -isystem${nubrix_gcc_include})
elseif(NUBRIX_STATIC AND NUBRIX_CAN_LINK_STATIC_PIE AND NOT NUBRIX_SANITIZE)
  set(NUBRIX_LINK_MODE "static PIE")
elseif(NUBRIX_STATIC AND NOT NUBRIX_SANITIZE)
  set(NUBRIX_LINK_MODE "dynamic PIE")
  message(WARNING "nubrix: the toolchain cannot link a static PIE; falling back to a dynamic PIE")
else()
  set(NUBRIX_LINK_MODE "dynamic PIE")
endif()
message(STATUS "nubrix: the tool links against ${NUBRIX_TOOL_LIBC} as a ${NUBRIX_LINK_MODE}")

# Compiles `target`'s own sources for the tool's C library and links it the way the tool is linked.
function(nubrix_link_like_tool target)
  if(NUBRIX_TOOL_LIBC STREQUAL "musl")
    target_compile_options(${target} PRIVATE ${NUBRIX_MUSL_COMPILE_OPTIONS})
    # musl's rcrt1.o starts a static PIE; GCC's crtbeginS/crtendS frame the objects; nothing else is
    # linked but musl's libc.a and libgcc.
    target_link_options(${target} PRIVATE -nostdlib -static-pie ${nubrix_musl_lib}/rcrt1.o ${nubrix_musl_lib}/crti.o
                        ${nubrix_crtbegin})
    target_link_libraries(${target} PRIVATE -Wl,--start-group ${nubrix_musl_lib}/libc.a ${nubrix_libgcc}
                          -Wl,--end-group ${nubrix_crtend} ${nubrix_musl_lib}/crtn.o)
  elseif(NUBRIX_LINK_MODE STREQUAL "static PIE")
    target_link_options(${target} PRIVATE -static-pie)
  endif()
endfunction()
