# SPDX-License-Identifier: MIT
# Which C library the executable is linked against, and how; nubrix_link_like_tool() applies the same to the
# reference programs that are measured or compared against it.
#
# Both are the builder's choice, with defaults that do not depend on what the machine has installed:
# NUBRIX_LIBC=system (the C library the compiler targets, asked of the compiler: cmake/CompilerLibc.cmake)
# and NUBRIX_STATIC=OFF, a dynamic PIE, which is what a distribution builds. A static glibc is linked only
# where glibc is named (NUBRIX_LIBC=glibc), since glibc supports static linking poorly (no NSS, no dlopen)
# and distributions refuse it; a static musl may be linked as the system's C library too.
#
# The project's own builds (its presets, its release artefacts) name musl, static: musl's start-up asks
# nothing of the processor, while glibc's static start-up runs dozens of CPUID instructions on x86, each a
# trap to the hypervisor on a virtual machine, and a dynamic PIE first loads ld.so and libc.so.6; for a tool
# run thousands of times on small files that start-up is most of the cost. They link musl through the glibc
# GCC that Debian ships, against Debian's musl-dev: the machine's for x86-64, and for a cross target a
# multiarch package of a foreign architecture, which the machine cannot be relied on to have installed. That
# one is fetched by name and version into this build tree at configure time, and only where
# NUBRIX_FETCH_MUSL asks (tools/fetch_debian_packages.sh: Debian's signed index and its SHA-256 vouch for it),
# then unpacked there as a sysroot, once per build tree and version. Where musl is named and cannot be had,
# configure stops. Which suite and version each target's musl-dev is fetched from is its row of targets.tsv
# (riscv64, which Debian 12 does not ship, takes Debian 13's).
#
# Compiling C++ against musl through a glibc GCC: musl ships C headers only, so the tool's C++ objects are
# compiled with the C library's header directory replaced (-nostdinc) by musl's, keeping libstdc++'s headers
# and GCC's own (intrinsics). This is safe because src/ uses only header-only parts of the C++ library (span,
# string_view, optional, array, concepts) and nothing of its run-time, which the link enforces. libstdc++'s
# configuration header asks __GLIBC_PREREQ about glibc's version; defined as 0 it turns off the few
# glibc-only features it selects (gets, isinf and isnan for old glibc, the thread-id type), none of which the
# tool uses. The tool's sources are compiled a second time this way; the unit tests, fuzzers and
# benchmarks keep linking the glibc build of the same sources (nubrix_core). A cross build takes libstdc++'s
# headers, GCC's frame objects and libgcc from the glibc cross compiler, as the x86-64 build does from the
# native one.

include(${CMAKE_CURRENT_LIST_DIR}/CompilerLibc.cmake)
nubrix_compiler_libc(NUBRIX_COMPILER_LIBC)

set(NUBRIX_LIBC system CACHE STRING
    "The C library to link the tool against: system (the one the compiler targets), glibc or musl")
set_property(CACHE NUBRIX_LIBC PROPERTY STRINGS system glibc musl)
option(NUBRIX_FETCH_MUSL "For musl through a cross glibc GCC, fetch Debian's musl-dev for the target at configure" OFF)

set(NUBRIX_MUSL_VERSION "" CACHE STRING
    "The version of Debian's musl-dev that a cross build fetches (empty: the one targets.tsv names for the target)")
# The cross target's Debian architecture, and the suite and version of musl-dev it fetches (targets.tsv);
# none where the port has no musl (its libc column says glibc).
set(nubrix_musl_include /usr/include/x86_64-linux-musl)
set(nubrix_musl_lib /usr/lib/x86_64-linux-musl)
set(nubrix_musl_deb_arch "")
set(nubrix_musl_suite "")
set(nubrix_musl_version "")
if(CMAKE_CROSSCOMPILING)
  include(${CMAKE_CURRENT_LIST_DIR}/Targets.cmake)
  nubrix_target_row(triplet "${nubrix_triplet}" nubrix_libc_row)
  if(nubrix_libc_row_libc STREQUAL "musl" AND nubrix_libc_row_musl_suite)
    set(nubrix_musl_deb_arch ${nubrix_libc_row_deb_arch})
    set(nubrix_musl_suite ${nubrix_libc_row_musl_suite})
    set(nubrix_musl_version ${nubrix_libc_row_musl_version})
  endif()
endif()
if(NOT NUBRIX_MUSL_VERSION STREQUAL "")
  set(nubrix_musl_version ${NUBRIX_MUSL_VERSION})
endif()

# Fetches musl-dev `version` for `deb_arch` from `suite` into the build tree and unpacks it, unless an earlier
# configure unpacked that version; sets nubrix_musl_include and nubrix_musl_lib to its directories, or
# nubrix_musl_unusable_because to the reason. The stamp names the suite and version it was unpacked from, so
# that a tree configured again for another version fetches that one rather than keep the old sysroot.
function(nubrix_fetch_musl deb_arch suite version)
  set(dir ${PROJECT_BINARY_DIR}/musl-${deb_arch})
  set(stamp ${dir}/sysroot/unpacked-${suite}-${version})
  if(NOT EXISTS ${stamp})
    file(REMOVE_RECURSE ${dir}/sysroot)
    execute_process(
      COMMAND bash ${PROJECT_SOURCE_DIR}/tools/fetch_debian_packages.sh ${deb_arch} ${suite} ${dir}/debs
              musl-dev=${version}
      RESULT_VARIABLE status OUTPUT_VARIABLE fetched ERROR_VARIABLE error
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_STRIP_TRAILING_WHITESPACE)
    if(NOT status EQUAL 0)
      string(REGEX REPLACE "^.*\n" "" error "${error}")  # its last line says why
      set(nubrix_musl_unusable_because "musl-dev ${version}:${deb_arch} could not be fetched (${error})" PARENT_SCOPE)
      return()
    endif()
    string(REGEX REPLACE " .*" "" deb "${fetched}")
    execute_process(COMMAND dpkg-deb -x ${deb} ${dir}/sysroot RESULT_VARIABLE status ERROR_VARIABLE error
                    ERROR_STRIP_TRAILING_WHITESPACE)
    if(NOT status EQUAL 0)
      set(nubrix_musl_unusable_because "${deb} could not be unpacked (dpkg-deb: ${error})" PARENT_SCOPE)
      return()
    endif()
    # The start files keep their debug sections, which the tool has no use for; Debian 13's riscv64 ones hold
    # relocations there (SET_ULEB128, SUB_ULEB128) that Debian 12's linker, binutils 2.40, crashes on.
    file(GLOB start_objects ${dir}/sysroot/usr/lib/*-musl*/*.o)
    foreach(object ${start_objects})
      execute_process(COMMAND ${CMAKE_OBJCOPY} --strip-debug ${object} RESULT_VARIABLE status ERROR_VARIABLE error
                      ERROR_STRIP_TRAILING_WHITESPACE)
      if(NOT status EQUAL 0)
        set(nubrix_musl_unusable_because "${object} could not be stripped (objcopy: ${error})" PARENT_SCOPE)
        return()
      endif()
    endforeach()
    file(TOUCH ${stamp})
  endif()
  file(GLOB start_files ${dir}/sysroot/usr/lib/*-musl*/rcrt1.o)
  if(NOT start_files)
    set(nubrix_musl_unusable_because "musl-dev ${version}:${deb_arch} has no rcrt1.o (no static PIE)" PARENT_SCOPE)
    return()
  endif()
  get_filename_component(lib ${start_files} DIRECTORY)
  get_filename_component(triplet ${lib} NAME)
  set(nubrix_musl_lib ${lib} PARENT_SCOPE)
  set(nubrix_musl_include ${dir}/sysroot/usr/include/${triplet} PARENT_SCOPE)
endfunction()

# musl_through_glibc: the tool is compiled against Debian's musl-dev by a glibc GCC.
set(nubrix_musl_through_glibc OFF)
if(NUBRIX_LIBC STREQUAL "system")
  set(NUBRIX_TOOL_LIBC ${NUBRIX_COMPILER_LIBC})
  set(nubrix_libc_source ", the C library of ${CMAKE_C_COMPILER}")
elseif(NOT NUBRIX_LIBC MATCHES "^(glibc|musl)$")
  message(FATAL_ERROR "nubrix: NUBRIX_LIBC must be system, glibc or musl, not '${NUBRIX_LIBC}'")
elseif(NUBRIX_LIBC STREQUAL NUBRIX_COMPILER_LIBC)
  set(NUBRIX_TOOL_LIBC ${NUBRIX_LIBC})
  set(nubrix_libc_source "")
elseif(NUBRIX_LIBC STREQUAL "glibc")
  message(FATAL_ERROR "nubrix: NUBRIX_LIBC=glibc, but ${CMAKE_C_COMPILER} targets ${NUBRIX_COMPILER_LIBC}")
else()
  # musl, by a glibc compiler.
  set(nubrix_musl_unusable_because "")
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR NOT CMAKE_C_COMPILER_ID STREQUAL "GNU")
    set(nubrix_musl_unusable_because "a glibc compiler links it only as GCC")
  elseif(NUBRIX_SANITIZE OR NUBRIX_FUZZ OR NOT NUBRIX_STATIC)
    set(nubrix_musl_unusable_because "a glibc compiler links it static (NUBRIX_STATIC=ON) and unsanitized only")
  elseif(CMAKE_CROSSCOMPILING AND nubrix_musl_deb_arch STREQUAL "")
    set(nubrix_musl_unusable_because "Debian's main archive has no musl for ${CMAKE_SYSTEM_PROCESSOR}")
  elseif(CMAKE_CROSSCOMPILING AND NOT NUBRIX_FETCH_MUSL)
    set(nubrix_musl_unusable_because
        "musl-dev:${nubrix_musl_deb_arch} is fetched into the build tree only where NUBRIX_FETCH_MUSL=ON asks")
  elseif(CMAKE_CROSSCOMPILING)
    nubrix_fetch_musl(${nubrix_musl_deb_arch} ${nubrix_musl_suite} ${nubrix_musl_version})
  elseif(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    set(nubrix_musl_unusable_because "a native build uses the machine's musl on x86-64 only")
  elseif(NOT EXISTS ${nubrix_musl_include}/stdio.h OR NOT EXISTS ${nubrix_musl_lib}/rcrt1.o)
    set(nubrix_musl_unusable_because "it is not installed (packages musl-tools and musl-dev)")
  endif()
  if(NOT nubrix_musl_unusable_because STREQUAL "")
    message(FATAL_ERROR "nubrix: NUBRIX_LIBC=musl, but musl cannot be used: ${nubrix_musl_unusable_because}")
  endif()
  set(NUBRIX_TOOL_LIBC musl)
  set(nubrix_musl_through_glibc ON)
  set(nubrix_libc_source ", from Debian's musl-dev")
endif()

if(NUBRIX_STATIC AND NUBRIX_TOOL_LIBC STREQUAL "glibc" AND NOT NUBRIX_LIBC STREQUAL "glibc")
  message(FATAL_ERROR "nubrix: NUBRIX_STATIC=ON would link glibc statically, which is done only where it is "
                      "named: NUBRIX_LIBC=glibc")
endif()

# musl's static-PIE start-up applies relative relocations only. binutils' s390x linker leaves a pointer to a
# function of default visibility (the kernel table's) as a symbolic relocation even in a PIE, which nothing
# would then apply; nothing here is exported, so every symbol is hidden. musl's static-PIE start-up applies
# no RELRO either: the tool does (src/start_up.h).
set(nubrix_static_musl_options -DNUBRIX_LIBC_APPLIES_NO_RELRO=1 -fvisibility=hidden)
set(NUBRIX_MUSL_COMPILE_OPTIONS "")
if(nubrix_musl_through_glibc)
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
      ${nubrix_static_musl_options} -nostdinc "$<$<COMPILE_LANGUAGE:CXX>:${nubrix_cxx_headers};-D__GLIBC_PREREQ(major,minor)=0>"
      -isystem${nubrix_musl_include} -isystem${nubrix_gcc_include})
elseif(NUBRIX_STATIC AND NUBRIX_CAN_LINK_STATIC_PIE AND NOT NUBRIX_SANITIZE)
  set(NUBRIX_LINK_MODE "static PIE")
  if(NUBRIX_TOOL_LIBC STREQUAL "musl")
    set(NUBRIX_MUSL_COMPILE_OPTIONS ${nubrix_static_musl_options})
  endif()
else()
  set(NUBRIX_LINK_MODE "dynamic PIE")
endif()
# One line: what was chosen, where the C library comes from, and why a static build is a dynamic PIE (no
# other warning: a glibc without static PIE is what sparc64 has).
set(nubrix_libc_note "")
if(NUBRIX_STATIC AND NOT NUBRIX_SANITIZE AND NUBRIX_LINK_MODE STREQUAL "dynamic PIE")
  set(nubrix_libc_note " (the toolchain cannot link a static PIE against ${NUBRIX_TOOL_LIBC})")
endif()
message(STATUS "nubrix: the tool links against ${NUBRIX_TOOL_LIBC} as a ${NUBRIX_LINK_MODE}${nubrix_libc_source}${nubrix_libc_note}")

# Compiles `target`'s own sources for the tool's C library and links it the way the tool is linked.
function(nubrix_link_like_tool target)
  target_compile_options(${target} PRIVATE ${NUBRIX_MUSL_COMPILE_OPTIONS})
  if(nubrix_musl_through_glibc)
    # musl's rcrt1.o starts a static PIE; GCC's crtbeginS/crtendS frame the objects; nothing else is
    # linked but musl's libc.a and libgcc. GCC 12's driver, for arm and mips, names glibc's loader even for
    # -static-pie, so the request for a loader is withdrawn explicitly.
    target_link_options(${target} PRIVATE -nostdlib -static-pie -Wl,--no-dynamic-linker ${nubrix_musl_lib}/rcrt1.o
                        ${nubrix_musl_lib}/crti.o ${nubrix_crtbegin})
    target_link_libraries(${target} PRIVATE -Wl,--start-group ${nubrix_musl_lib}/libc.a ${nubrix_libgcc}
                          -Wl,--end-group ${nubrix_crtend} ${nubrix_musl_lib}/crtn.o)
  elseif(NUBRIX_LINK_MODE STREQUAL "static PIE")
    target_link_options(${target} PRIVATE -static-pie)
  else()
    # A PIE, not only where the compiler makes PIEs by default; after the builder's flags, so that their
    # -no-pie does not make it an executable at a fixed address. (Not beside -static-pie, which a later
    # -pie would turn into a dynamic PIE.)
    target_link_options(${target} PRIVATE -pie)
  endif()
endfunction()
