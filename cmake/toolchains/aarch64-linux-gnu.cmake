# SPDX-License-Identifier: MIT
# Cross-building for aarch64 Linux with Debian's g++-aarch64-linux-gnu.
set(nubrix_triplet aarch64-linux-gnu)
set(nubrix_processor aarch64)
set(nubrix_qemu aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
