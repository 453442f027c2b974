# SPDX-License-Identifier: MIT
# Cross-building for mipsel (32-bit little-endian mips, o32 ABI) with Debian's g++-mipsel-linux-gnu.
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
