# SPDX-License-Identifier: MIT
# Cross-building for s390x (64-bit big-endian IBM Z) with Debian's g++-s390x-linux-gnu.
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
