#!/bin/sh
# SPDX-License-Identifier: MIT
# What a row's check needs to judge its input, for the row's TAMPER: where the machine lacks one of them,
# exits 77 (the row skips, checks/run_row.py) saying why.
#   needs.sh NEED...   each NEED a PROGRAM[:PACKAGE] that must be installed (PACKAGE its name if not given),
#                      a /PATH[:PACKAGE] that must exist (a package's data),
#                      or mount-namespace: root, mount, and a private mount namespace of its own
#                      (tests/own_namespace.sh)
for need; do
  case $need in
    mount-namespace)
      [ "$(id -u)" = 0 ] || { echo "skipped: the check needs root and a mount namespace of its own"; exit 77; }
      command -v mount >/dev/null || { echo "skipped: mount is not installed (package mount)"; exit 77; }
      why=$(bash "$(dirname "$0")/../../tests/own_namespace.sh" mount) ||
        { echo "skipped: the check needs a mount namespace of its own: $why"; exit 77; }
      ;;
    /*)
      [ -e "${need%%:*}" ] || { echo "skipped: ${need%%:*} is not installed (package ${need#*:})"; exit 77; }
      ;;
    *)
      command -v "${need%%:*}" >/dev/null || { echo "skipped: ${need%%:*} is not installed (package ${need#*:})"; exit 77; }
      ;;
  esac
done
