# SPDX-License-Identifier: MIT
# Cross-building for ppc64el (64-bit little-endian POWER8) with Debian's g++-powerpc64le-linux-gnu.
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
