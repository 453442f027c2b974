# SPDX-License-Identifier: MIT
# Cross-building for riscv64 Linux with Debian's g++-riscv64-linux-gnu.
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
