# SPDX-License-Identifier: MIT
# Cross-building with one of Debian's cross compilers (package g++-<triplet>): what every target's toolchain
# file does. That file is named for the target's triplet (such as aarch64-linux-gnu.cmake), whose row of
# targets.tsv gives the rest: nubrix_triplet, and nubrix_qemu (qemu-user's name for the architecture) for a
# target whose tests run through qemu-user. (Read before any include of ours, which would name itself parent.)
set(nubrix_toolchain_file ${CMAKE_PARENT_LIST_FILE})
get_filename_component(nubrix_triplet ${nubrix_toolchain_file} NAME_WE)
include(${CMAKE_CURRENT_LIST_DIR}/../Targets.cmake)
nubrix_target_row(triplet ${nubrix_triplet} nubrix_toolchain)
if(NOT nubrix_toolchain_found)
  message(FATAL_ERROR "nubrix: ${nubrix_toolchain_file} is named for ${nubrix_triplet}, which targets.tsv has no row for")
endif()
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${nubrix_toolchain_processor})
set(CMAKE_C_COMPILER ${nubrix_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${nubrix_triplet}-g++)

# Libraries, headers and packages come from the target's tree only; programs (python3, groff) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${nubrix_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under qemu-user (Debian's qemu-user-static). Programs that the tests start themselves
# reach qemu through binfmt_misc, which tools/register_qemu_binfmt.sh registers. Where the tool is a dynamic
# PIE (the target's C library has no static-PIE start file), qemu finds the target's loader and C library
# under /usr/<triplet>, where Debian's cross packages put them: -L here, and QEMU_LD_PREFIX, which the test
# presets set, for programs started through binfmt_misc.
if(nubrix_toolchain_runs STREQUAL "qemu-user")
  set(nubrix_qemu ${nubrix_toolchain_qemu_user})
  find_program(NUBRIX_QEMU qemu-${nubrix_qemu}-static)
  if(NUBRIX_QEMU)
    # NUBRIX_QEMU_USER tells the tests that they run under qemu-user (tests/qemu_user.h).
    set(CMAKE_CROSSCOMPILING_EMULATOR ${NUBRIX_QEMU} -E NUBRIX_QEMU_USER=1 -L /usr/${nubrix_triplet})
  endif()
endif()
