# Cross-building for aarch64 Linux with Debian's aarch64-linux-gnu GCC (package g++-aarch64-linux-gnu).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Libraries, headers and packages come from the target's tree only; programs (python3, groff) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under qemu-user (Debian's qemu-user-static). Programs that the tests start themselves
# reach qemu through binfmt_misc, which .ci/run registers.
find_program(NUBRIX_QEMU_AARCH64 qemu-aarch64-static)
if(NUBRIX_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${NUBRIX_QEMU_AARCH64})
endif()
