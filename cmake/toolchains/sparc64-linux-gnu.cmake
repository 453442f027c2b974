# SPDX-License-Identifier: MIT
# Cross-building for sparc64 (64-bit big-endian SPARC) with Debian's g++-sparc64-linux-gnu.
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
