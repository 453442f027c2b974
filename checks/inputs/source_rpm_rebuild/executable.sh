#!/bin/sh
# SPDX-License-Identifier: MIT
# A row's executable for the rebuilt RPM of checks/source_rpm_rebuild.py, as ./exe, in the current folder (a
# copy of the package fixture): the fixture's dynamic executable (dynamic-stage/usr/bin/nubrix, or built again
# from dynamic.c) changed one way.
#   executable.sh KIND
#     text       no ELF file: a shell script
#     machine    e_machine Intel 80386 in the 64-bit executable
#     exec       e_type EXEC: not position-independent
#     libm       linked with libm beside the C library
#     miscounts  one that prints 24 for -c and 0 for -l (miscounts.c)
#     longer     a byte longer, as a build path kept would make it
set -eu
# set_byte OFFSET OCTAL: one byte of ./exe replaced.
set_byte() { printf %b "\\0$2" | dd of=exe bs=1 seek="$1" conv=notrunc status=none; }
case $1 in
  text) printf '#!/bin/sh\n' >exe ;;
  machine) cp dynamic-stage/usr/bin/nubrix exe && set_byte 18 003 ;;
  exec) cp dynamic-stage/usr/bin/nubrix exe && set_byte 16 002 ;;
  libm) cc -fPIE -pie -Wl,-z,now dynamic.c -o exe -Wl,--no-as-needed -lm ;;
  miscounts) cc -fPIE -pie "$(dirname "$0")/miscounts.c" -o exe ;;
  longer) cp dynamic-stage/usr/bin/nubrix exe && printf '\0' >>exe ;;
  *) echo "unknown KIND: $1" >&2; exit 2 ;;
esac
