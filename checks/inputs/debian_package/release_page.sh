#!/bin/sh
# SPDX-License-Identifier: MIT
# For a row's TAMPER: ./page, a release page of empty files named as a release's artefacts.
#   release_page.sh VERSION
set -eu
for need in python3:python3 uscan:devscripts; do
  command -v "${need%%:*}" >/dev/null || { echo "skipped: ${need%%:*} is not installed (package ${need#*:})"; exit 77; }
done
mkdir -p page
for name in "nubrix-$1.tar.gz" "nubrix-$1-x86_64-linux.tar.gz" "nubrix-$1-riscv64-linux.tar.gz" \
  "nubrix-$1-aarch64-linux.tar.gz" "nubrix-$1-1.src.rpm" SHA256SUMS; do
  : >"page/$name"
done
