#!/bin/sh
# SPDX-License-Identifier: MIT
# An executable for a row of the package checks (checks/debian_packages.py, rpm_packages.py) to find in a
# package in place of the tool, written to FILE; each wrong in one way alone but the one it names.
#   packaged_executable.sh KIND FILE
#     miscounts         static PIE, prints 24 for -c and 0 for -l
#     counts_nothing    static PIE, prints nothing
#     not_elf           a shell script
#     of_another_machine  FILE, the tool, with e_machine Intel 80386
#     not_position_independent  static, not PIE
#     dynamic           a dynamic PIE of the C library alone
#     of_another_loader dynamic, asking for musl's loader
#     needing_libm      dynamic, needing libm beside the C library
#     needing_another_loader  dynamic, needing after the C library a library named as another loader
set -eu
kind=$1 file=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/nubrix-executable.XXXXXX")
trap 'rm -rf "$work"' EXIT
printf 'int main(void) { return 0; }\n' >"$work/empty.c"
case $kind in
  miscounts)
    printf '#include <stdio.h>\n#include <string.h>\nint main(int argc, char **argv) {\n  puts(argc > 1 && strcmp(argv[1], "-c") == 0 ? "24" : "0");\n  return 0;\n}\n' >"$work/miscounts.c"
    cc -static-pie "$work/miscounts.c" -o "$file"
    ;;
  counts_nothing) cc -static-pie "$work/empty.c" -o "$file" ;;
  not_elf) printf '#!/bin/sh\necho 24\n' >"$file" && chmod +x "$file" ;;
  of_another_machine) printf '\003' | dd of="$file" bs=1 seek=18 conv=notrunc status=none ;;
  not_position_independent) cc -static -no-pie -fno-pie "$work/empty.c" -o "$file" ;;
  dynamic) cc "$work/empty.c" -o "$file" ;;
  of_another_loader) cc "$work/empty.c" -o "$file" -Wl,--dynamic-linker=/lib/ld-musl-x86_64.so.1 ;;
  needing_libm)
    printf '#include <math.h>\nint main(int argc, char **argv) { (void)argv; return cos(argc) > 2; }\n' >"$work/libm.c"
    cc "$work/libm.c" -o "$file" -lm
    ;;
  needing_another_loader)
    printf 'int stub;\n' >"$work/stub.c"
    cc -shared -fPIC -Wl,-soname,ld-linux.so.2 "$work/stub.c" -o "$work/ld-linux.so.2"
    cc "$work/empty.c" -o "$file" -Wl,--no-as-needed -lc "$work/ld-linux.so.2"
    ;;
  *) echo "unknown KIND: $kind" >&2; exit 2 ;;
esac
