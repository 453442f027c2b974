#!/bin/sh
# SPDX-License-Identifier: MIT
# A qemu-user that runs the program as the qemu named in the file "qemu" beside the link to it does, whatever
# it printed, then fails.
"$(cat "$(dirname "$0")/qemu")" "$@"
exit 3
