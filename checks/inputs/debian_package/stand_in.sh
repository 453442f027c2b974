#!/bin/sh
# SPDX-License-Identifier: MIT
# For a row's TAMPER: ./bin/NAME, a stand-in program that runs the shell text SCRIPT (in bash).
#   stand_in.sh NAME SCRIPT
set -eu
mkdir -p bin
printf '#!/bin/bash\n%s\n' "$2" >"bin/$1"
chmod +x "bin/$1"
