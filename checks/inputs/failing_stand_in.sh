#!/bin/sh
# SPDX-License-Identifier: MIT
# A stand-in for the program NAME, in ./bin for a row's check to find first: it runs the real NAME, keeping its
# output and dropping what it says on standard error, and then exits with STATUS, saying nothing; given
# ARGUMENT, only where that is the first argument, the real NAME running as it is otherwise.
#   failing_stand_in.sh NAME STATUS [ARGUMENT]
set -eu
real=$(command -v "$1") || { echo "$1 is not installed" >&2; exit 1; }
mkdir -p bin
cat >"bin/$1" <<STAND_IN
#!/bin/sh
if [ -z '${3:-}' ] || [ "\$1" = '${3:-}' ]; then
  '$real' "\$@" 2>/dev/null
  exit $2
fi
exec '$real' "\$@"
STAND_IN
chmod +x "bin/$1"
