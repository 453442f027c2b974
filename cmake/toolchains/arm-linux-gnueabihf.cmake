# SPDX-License-Identifier: MIT
# Cross-building for armhf (32-bit arm, hard-float ABI) with Debian's g++-arm-linux-gnueabihf.
set(nubrix_triplet arm-linux-gnueabihf)
set(nubrix_processor armv7)
set(nubrix_qemu arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
