# SPDX-License-Identifier: MIT
# Hardening flags for the target architecture that the compiler and linker in use accept, and whether they
# link a static PIE. Configure reports what it got, so that a flag the toolchain lacks is never dropped
# unseen.
include(CheckCCompilerFlag)
include(CheckCSourceCompiles)

# Control-flow protection is per architecture: CET (shadow stack and indirect-branch tracking) on x86, return
# addresses signed with pointer authentication and BTI landing pads on aarch64.
set(nubrix_wanted_flags -fstack-protector-strong -fstack-clash-protection)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86)$")
  list(APPEND nubrix_wanted_flags -fcf-protection=full)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  list(APPEND nubrix_wanted_flags -mbranch-protection=standard)
endif()

set(NUBRIX_HARDENING_COMPILE_OPTIONS "")
set(nubrix_missing_flags "")
foreach(flag ${nubrix_wanted_flags})
  string(MAKE_C_IDENTIFIER "NUBRIX_HAS${flag}" var)
  check_c_compiler_flag(${flag} ${var})
  if(${var})
    list(APPEND NUBRIX_HARDENING_COMPILE_OPTIONS ${flag})
  else()
    list(APPEND nubrix_missing_flags ${flag})
  endif()
endforeach()
list(JOIN NUBRIX_HARDENING_COMPILE_OPTIONS " " nubrix_flags_text)
# _FORTIFY_SOURCE needs optimisation (with it off the C library warns), so it is added for CMake's optimised
# build types only, not for None, whose flags are a distribution's; it would hide calls from the sanitizers'
# interceptors. Where the builder's flags set it already (Debian's CPPFLAGS, Arch's -Wp,-D_FORTIFY_SOURCE=3),
# theirs stands: a second definition would be a warning in every unit, or lower their level.
if("${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS}" MATCHES "_FORTIFY_SOURCE")
  string(APPEND nubrix_flags_text " _FORTIFY_SOURCE as the build's flags set it")
elseif(NOT NUBRIX_SANITIZE)
  list(APPEND NUBRIX_HARDENING_COMPILE_OPTIONS $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>)
  string(APPEND nubrix_flags_text " -D_FORTIFY_SOURCE=2 (optimised builds)")
endif()
set(NUBRIX_HARDENING_LINK_OPTIONS -Wl,-z,relro -Wl,-z,now -Wl,-z,noexecstack)

set(CMAKE_REQUIRED_FLAGS -fPIE)
set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie)
check_c_source_compiles("int main(void) { return 0; }" NUBRIX_CAN_LINK_STATIC_PIE)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)

message(STATUS "nubrix: hardening for ${CMAKE_SYSTEM_PROCESSOR}: ${nubrix_flags_text}, full RELRO, non-executable stack")
if(nubrix_missing_flags)
  list(JOIN nubrix_missing_flags " " nubrix_missing_text)
  message(WARNING "nubrix: the compiler does not accept ${nubrix_missing_text}; building without")
endif()
