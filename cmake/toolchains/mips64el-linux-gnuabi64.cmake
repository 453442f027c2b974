# SPDX-License-Identifier: MIT
# Cross-building for mips64el (64-bit little-endian mips, n64 ABI) with Debian's g++-mips64el-linux-gnuabi64.
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
