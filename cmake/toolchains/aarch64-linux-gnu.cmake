# SPDX-License-Identifier: MIT
# Cross-building for aarch64 Linux with Debian's g++-aarch64-linux-gnu.
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
