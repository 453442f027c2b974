# SPDX-License-Identifier: MIT
# Cross-building for aarch64 Linux with Debian's g++-aarch64-linux-gnu.
set(nubrix_triplet aarch64-linux-gnu)
set(nubrix_processor aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)

# Test programs run under qemu-user (Debian's qemu-user-static). Programs that the tests start themselves
# reach qemu through binfmt_misc, which tools/register_qemu_binfmt.sh registers.
find_program(NUBRIX_QEMU_AARCH64 qemu-aarch64-static)
if(NUBRIX_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${NUBRIX_QEMU_AARCH64})
endif()
