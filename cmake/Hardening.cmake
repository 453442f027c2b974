# Hardening flags that the compiler and linker in use accept, and whether they link a static PIE.
include(CheckCCompilerFlag)
include(CheckCSourceCompiles)

set(NUBRIX_HARDENING_COMPILE_OPTIONS -fstack-protector-strong)
foreach(flag -fstack-clash-protection -fcf-protection=full)
  string(MAKE_C_IDENTIFIER "NUBRIX_HAS${flag}" var)
  check_c_compiler_flag(${flag} ${var})
  if(${var})
    list(APPEND NUBRIX_HARDENING_COMPILE_OPTIONS ${flag})
  endif()
endforeach()
# _FORTIFY_SOURCE needs optimisation (with it off the C library warns), and would hide calls from the
# sanitizers' interceptors.
if(NOT NUBRIX_SANITIZE)
  list(APPEND NUBRIX_HARDENING_COMPILE_OPTIONS $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
endif()
set(NUBRIX_HARDENING_LINK_OPTIONS -Wl,-z,relro -Wl,-z,now -Wl,-z,noexecstack)

set(CMAKE_REQUIRED_FLAGS -fPIE)
set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie)
check_c_source_compiles("int main(void) { return 0; }" NUBRIX_CAN_LINK_STATIC_PIE)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
