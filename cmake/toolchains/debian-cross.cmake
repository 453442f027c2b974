# SPDX-License-Identifier: MIT
# Cross-building with one of Debian's cross compilers (package g++-<triplet>): the part every target shares.
# The including toolchain file sets nubrix_triplet (such as aarch64-linux-gnu) and nubrix_processor first.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${nubrix_processor})
set(CMAKE_C_COMPILER ${nubrix_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${nubrix_triplet}-g++)

# Libraries, headers and packages come from the target's tree only; programs (python3, groff) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${nubrix_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
