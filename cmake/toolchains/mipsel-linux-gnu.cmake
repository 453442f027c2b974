# SPDX-License-Identifier: MIT
# Cross-building for mipsel (32-bit little-endian mips, o32 ABI) with Debian's g++-mipsel-linux-gnu.
set(nubrix_triplet mipsel-linux-gnu)
set(nubrix_processor mips)
set(nubrix_qemu mipsel)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
