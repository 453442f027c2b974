#!/bin/sh
# SPDX-License-Identifier: MIT
# An objdump that prints the listing it is given as the executable: objdump -d --no-show-raw-insn LISTING.
exec cat "$3"
