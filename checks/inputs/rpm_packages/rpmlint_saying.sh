#!/bin/sh
# SPDX-License-Identifier: MIT
# A stand-in rpmlint, in ./bin for the row's check to find first, whose report on anything is one package
# without finding and then each LINE given (a summary line, or none).
#   rpmlint_saying.sh [LINE...]
set -eu
mkdir -p bin
{
  echo '#!/bin/sh'
  echo "echo 'nubrix.x86_64: I: checked'"
  for line; do printf "echo '%s'\n" "$line"; done
} >bin/rpmlint
chmod +x bin/rpmlint
