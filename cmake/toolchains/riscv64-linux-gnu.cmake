# SPDX-License-Identifier: MIT
# Cross-building for riscv64 Linux with Debian's g++-riscv64-linux-gnu.
set(nubrix_triplet riscv64-linux-gnu)
set(nubrix_processor riscv64)
set(nubrix_qemu riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
