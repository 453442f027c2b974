#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks which C library the nubrix executable was linked against: glibc leaves its static start-up
# (__libc_setup_tls, _dl_aux_init) or, dynamically linked, its symbol versions (GLIBC_*); musl leaves its own
# start-up (__init_libc). Exactly the expected one must be there, so that a build that quietly falls back to
# glibc where musl can serve fails here rather than only costing start-up time.
# usage: check_libc.sh musl|glibc NUBRIX
set -euo pipefail
expected=$1
tool=$2

symbols=$(nm "$tool" 2>/dev/null || true)
has_symbol() { grep -q -E " [TtWw] $1\$" <<<"$symbols"; }
found=()
if has_symbol __libc_setup_tls || has_symbol _dl_aux_init || readelf -VW "$tool" | grep -q 'Name: GLIBC_'; then
  found+=(glibc)
fi
if has_symbol __init_libc || readelf -lW "$tool" | grep -q 'interpreter: /lib/ld-musl'; then
  found+=(musl)
fi

if [ "${found[*]:-}" != "$expected" ]; then
  echo "FAIL: $tool should be linked against $expected; found: ${found[*]:-no C library it can name}"
  exit 1
fi
echo "$tool is linked against $expected"
