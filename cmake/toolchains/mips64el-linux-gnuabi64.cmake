# SPDX-License-Identifier: MIT
# Cross-building for mips64el (64-bit little-endian mips, n64 ABI) with Debian's g++-mips64el-linux-gnuabi64.
set(nubrix_triplet mips64el-linux-gnuabi64)
set(nubrix_processor mips64)
set(nubrix_qemu mips64el)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
