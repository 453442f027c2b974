# SPDX-License-Identifier: MIT
# Which C library the executable is linked against, and how; nubrix_link_like_tool() applies the same to the
# reference programs that are measured or compared against it.
#
# musl is the default where it can serve: a GCC build, static, unsanitized, for x86-64 natively (Debian's
# musl-tools and musl-dev) or for a cross target for which Debian ships musl. Its start-up asks nothing of
# the processor, while glibc's static start-up runs dozens of CPUID instructions on x86, each a trap to the
# hypervisor on a virtual machine, and a dynamic PIE first loads ld.so and libc.so.6; for a tool run
# thousands of times on small files that start-up is most of the cost.
#
# A cross target's musl-dev is a multiarch package of a foreign architecture, which the machine cannot be
# relied on to have installed, so it is fetched by name and version into this build tree at configure time
# (tools/fetch_debian_packages.sh: Debian's signed index and its SHA-256 vouch for it) and unpacked there as
# a sysroot, once per build tree and version. Where that fails (no network, no apt), the tool links against
# glibc and configure says why in its one line about the C library; it never fails for it, and it fetches
# nothing where glibc was asked for. riscv64, which Debian 12 does not ship, takes Debian 13's musl-dev.
#
# Compiling C++ against musl: musl ships C headers only, so the tool's C++ objects are compiled with the C
# library's header directory replaced (-nostdinc) by musl's, keeping libstdc++'s headers and GCC's own
# (intrinsics). This is safe because src/ uses only header-only parts of the C++ library (span, string_view,
# optional, array, concepts) and nothing of its run-time, which the link enforces. libstdc++'s
# configuration header asks __GLIBC_PREREQ about glibc's version; defined as 0 it turns off the few
# glibc-only features it selects (gets, isinf and isnan for old glibc, the thread-id type), none of which the
# tool uses. The tool's sources are compiled a second time this way; the unit tests, fuzzers and
# benchmarks keep linking the glibc build of the same sources (nubrix_core). A cross build takes libstdc++'s
# headers, GCC's frame objects and libgcc from the glibc cross compiler, as the x86-64 build does from the
# native one.

set(NUBRIX_LIBC "" CACHE STRING "The C library to link the tool against: musl or glibc (empty: musl where usable)")
set_property(CACHE NUBRIX_LIBC PROPERTY STRINGS "" musl glibc)

set(NUBRIX_MUSL_DEBIAN_VERSION 1.2.3-1 CACHE STRING "The version of Debian 12's musl-dev that cross builds fetch")
set(NUBRIX_MUSL_TRIXIE_DEBIAN_VERSION 1.2.5-3.1~deb13u1 CACHE STRING
    "The version of Debian 13's musl-dev that the riscv64 build fetches")
# The cross targets whose musl-dev is fetched: the cross toolchain's triplet, the Debian architecture and the
# suite it is fetched from.
set(nubrix_musl_debian_architectures
    i686-linux-gnu=i386:bookworm aarch64-linux-gnu=arm64:bookworm arm-linux-gnueabi=armel:bookworm
    arm-linux-gnueabihf=armhf:bookworm mips64el-linux-gnuabi64=mips64el:bookworm mipsel-linux-gnu=mipsel:bookworm
    powerpc64le-linux-gnu=ppc64el:bookworm riscv64-linux-gnu=riscv64:trixie s390x-linux-gnu=s390x:bookworm)

set(nubrix_musl_include /usr/include/x86_64-linux-musl)
set(nubrix_musl_lib /usr/lib/x86_64-linux-musl)
set(nubrix_musl_usable OFF)
set(nubrix_musl_unusable_because "")
set(nubrix_musl_deb_arch "")
set(nubrix_musl_suite "")
foreach(entry ${nubrix_musl_debian_architectures})
  if(CMAKE_CROSSCOMPILING AND entry MATCHES "^${nubrix_triplet}=(.*):(.*)$")
    set(nubrix_musl_deb_arch ${CMAKE_MATCH_1})
    set(nubrix_musl_suite ${CMAKE_MATCH_2})
  endif()
endforeach()
set(nubrix_musl_version ${NUBRIX_MUSL_DEBIAN_VERSION})
if(nubrix_musl_suite STREQUAL "trixie")
  set(nubrix_musl_version ${NUBRIX_MUSL_TRIXIE_DEBIAN_VERSION})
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

if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR NOT CMAKE_C_COMPILER_ID STREQUAL "GNU")
  set(nubrix_musl_unusable_because "it is set up for GCC only")
elseif(NUBRIX_SANITIZE OR NUBRIX_FUZZ OR NOT NUBRIX_STATIC)
  set(nubrix_musl_unusable_because "it is linked static and unsanitized only")
elseif(CMAKE_CROSSCOMPILING AND nubrix_musl_deb_arch STREQUAL "")
  set(nubrix_musl_unusable_because "Debian's main archive has no musl for ${CMAKE_SYSTEM_PROCESSOR}")
elseif(CMAKE_CROSSCOMPILING AND NUBRIX_LIBC STREQUAL "glibc")
  set(nubrix_musl_unusable_because "glibc was asked for")  # and nothing is fetched
elseif(CMAKE_CROSSCOMPILING)
  nubrix_fetch_musl(${nubrix_musl_deb_arch} ${nubrix_musl_suite} ${nubrix_musl_version})
elseif(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(nubrix_musl_unusable_because "a native build uses the machine's musl on x86-64 only")
elseif(NOT EXISTS ${nubrix_musl_include}/stdio.h OR NOT EXISTS ${nubrix_musl_lib}/rcrt1.o)
  set(nubrix_musl_unusable_because "it is not installed (packages musl-tools and musl-dev)")
endif()
if(nubrix_musl_unusable_because STREQUAL "")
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
  # musl's static-PIE start-up applies relative relocations only. binutils' s390x linker leaves a pointer to
  # a function of default visibility (the kernel table's) as a symbolic relocation even in a PIE, which
  # nothing would then apply; nothing here is exported, so every symbol is hidden.
  # musl's static-PIE start-up applies no RELRO either: the tool does (src/start_up.h).
  set(NUBRIX_MUSL_COMPILE_OPTIONS
      -DNUBRIX_LIBC_APPLIES_NO_RELRO=1 -fvisibility=hidden -nostdinc "$<$<COMPILE_LANGUAGE:CXX>:${nubrix_cxx_headers};-D__GLIBC_PREREQ(major,minor)=0>"
      -isystem${nubrix_musl_include} -isystem${nubrix_gcc_include})
elseif(NUBRIX_STATIC AND NUBRIX_CAN_LINK_STATIC_PIE AND NOT NUBRIX_SANITIZE)
  set(NUBRIX_LINK_MODE "static PIE")
else()
  set(NUBRIX_LINK_MODE "dynamic PIE")
endif()
# One line, with the reason a static build is a dynamic PIE (no other warning: a glibc without static PIE is
# what sparc64 has, and what every target whose musl cannot be fetched falls back to), and the reason musl
# does not serve where glibc was not asked for.
set(nubrix_libc_note "")
if(NUBRIX_STATIC AND NOT NUBRIX_SANITIZE AND NUBRIX_LINK_MODE STREQUAL "dynamic PIE")
  set(nubrix_libc_note " (the toolchain cannot link a static PIE against glibc)")
endif()
if(NUBRIX_TOOL_LIBC STREQUAL "glibc" AND NUBRIX_LIBC STREQUAL "")
  string(APPEND nubrix_libc_note ", not musl: ${nubrix_musl_unusable_because}")
endif()
message(STATUS "nubrix: the tool links against ${NUBRIX_TOOL_LIBC} as a ${NUBRIX_LINK_MODE}${nubrix_libc_note}")

# Compiles `target`'s own sources for the tool's C library and links it the way the tool is linked.
function(nubrix_link_like_tool target)
  if(NUBRIX_TOOL_LIBC STREQUAL "musl")
    target_compile_options(${target} PRIVATE ${NUBRIX_MUSL_COMPILE_OPTIONS})
    # musl's rcrt1.o starts a static PIE; GCC's crtbeginS/crtendS frame the objects; nothing else is
    # linked but musl's libc.a and libgcc. GCC 12's driver, for arm and mips, names glibc's loader even for
    # -static-pie, so the request for a loader is withdrawn explicitly.
    target_link_options(${target} PRIVATE -nostdlib -static-pie -Wl,--no-dynamic-linker ${nubrix_musl_lib}/rcrt1.o
                        ${nubrix_musl_lib}/crti.o ${nubrix_crtbegin})
    target_link_libraries(${target} PRIVATE -Wl,--start-group ${nubrix_musl_lib}/libc.a ${nubrix_libgcc}
                          -Wl,--end-group ${nubrix_crtend} ${nubrix_musl_lib}/crtn.o)
  elseif(NUBRIX_LINK_MODE STREQUAL "static PIE")
    target_link_options(${target} PRIVATE -static-pie)
  endif()
endfunction()
