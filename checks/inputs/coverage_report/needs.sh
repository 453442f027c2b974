#!/bin/sh
# SPDX-License-Identifier: MIT
# What a row of coverage_report.py needs to make its input, where the machine may lack it: gcovr, and with
# "a-fresh-dev", root and a mount namespace of its own, in which the check gives the steps a /dev of their own.
# Exits 77, saying which is missing, where one is: the row is skipped.
#   needs.sh [a-fresh-dev]
command -v gcovr >/dev/null || { echo "skipped: gcovr is not installed (package gcovr)"; exit 77; }
[ "${1:-}" = a-fresh-dev ] || exit 0
if [ "$(id -u)" != 0 ] || ! why=$(bash "$(dirname "$0")/../../../tests/own_namespace.sh" mount); then
  echo "skipped: it replaces /dev/null, so it runs only where the check gives the steps a /dev of their own:" \
    "it needs root and a mount namespace of its own${why:+: $why}"
  exit 77
fi
