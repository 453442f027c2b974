#!/bin/sh
# SPDX-License-Identifier: MIT
# Makes ./cmake, for an install row's TAMPER: a cmake that installs as CMAKE does, then changes what it
# installed. For "staged", the layout's install under DESTDIR and /opt/nubrix, by the shell text SCRIPT, run
# there; for "loaded", the install into /usr/local itself (the fresh one the check loads the completions
# from), where the file of FILE's name is replaced by FILE.
# usage: stand_in_cmake.sh CMAKE staged SCRIPT | CMAKE loaded FILE
set -eu
case ${2:-} in
  staged) change='[ -n "${DESTDIR:-}" ] && [ -d "$DESTDIR/opt/nubrix" ] && cd "$DESTDIR/opt/nubrix" || exit 0'"
$3" ;;
  loaded)
    file=$(cd "$(dirname "$3")" && pwd)/${3##*/}
    change='[ -z "${DESTDIR:-}" ] || exit 0'"
find /usr/local -type f -name '${3##*/}' -exec cp '$file' {} \\;" ;;
  *) echo "usage: stand_in_cmake.sh CMAKE staged SCRIPT | CMAKE loaded FILE" >&2; exit 2 ;;
esac
printf '#!/bin/sh\n"%s" "$@" || exit\n%s\n' "$1" "$change" >cmake
chmod +x cmake
