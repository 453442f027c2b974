#!/bin/bash
# SPDX-License-Identifier: MIT
# An ELF header alone, on standard output: a 32-bit little-endian ARM position-independent executable with the
# e_flags given as four printf escapes (EABI version 5 and its float ABI: '\0\2\0\5' soft-float, armel's;
# '\0\4\0\5' hard-float, armhf's), no program or section headers. It needs no ARM compiler.
#   arm_header.sh FLAGS
printf '\177ELF\1\1\1\0\0\0\0\0\0\0\0\0\3\0\50\0\1\0\0\0%b\64\0\40\0\0\0\50\0\0\0\0\0' '\0\0\0\0\0\0\0\0\0\0\0\0'"$1"
