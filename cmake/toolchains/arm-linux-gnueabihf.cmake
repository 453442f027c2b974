# SPDX-License-Identifier: MIT
# Cross-building for armhf (32-bit arm, hard-float ABI) with Debian's g++-arm-linux-gnueabihf.
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
