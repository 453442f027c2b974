# SPDX-License-Identifier: MIT
# Cross-building for ppc64el (64-bit little-endian POWER8) with Debian's g++-powerpc64le-linux-gnu.
set(nubrix_triplet powerpc64le-linux-gnu)
set(nubrix_processor ppc64le)
set(nubrix_qemu ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
