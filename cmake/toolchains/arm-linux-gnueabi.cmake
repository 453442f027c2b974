# SPDX-License-Identifier: MIT
# Cross-building for armel (32-bit arm, soft-float ABI) with Debian's g++-arm-linux-gnueabi.
set(nubrix_triplet arm-linux-gnueabi)
set(nubrix_processor armv5te)
set(nubrix_qemu arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
