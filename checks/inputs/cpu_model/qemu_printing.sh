#!/bin/sh
# SPDX-License-Identifier: MIT
# A qemu-user that prints the file "out.PROGRAM" beside the link to it (PROGRAM the name of the program it
# runs, $5 after "-E NAME=VALUE -cpu CPU") to its standard output and the file "err" to its standard error,
# where they exist, then runs the program as the qemu named in the file "qemu" does.
here=$(dirname "$0")
out="$here/out.$(basename "$5")"
if [ -f "$out" ]; then cat "$out"; fi
if [ -f "$here/err" ]; then cat "$here/err" >&2; fi
exec "$(cat "$here/qemu")" "$@"
