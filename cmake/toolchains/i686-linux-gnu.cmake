# SPDX-License-Identifier: MIT
# Cross-building for i686 Linux with Debian's g++-i686-linux-gnu.
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)

# An x86-64 kernel runs i686 programs natively, so the tests need no emulator and meet the real 32-bit
# system-call interface, which would refuse a file of 2 GiB or more opened without large-file support.
