# SPDX-License-Identifier: MIT
# Cross-building for armel (32-bit arm, soft-float ABI) with Debian's g++-arm-linux-gnueabi.
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
