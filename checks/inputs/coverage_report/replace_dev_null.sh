# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# Lines that a row inserts into the report step of a copy of tools/coverage_report.sh: they replace /dev/null,
# as a report tool handed it for its output file does as root, but only in the fresh /dev the check mounts
# (tmpfs nubrix-dev). A check that let the steps loose on the machine's own /dev gets a refusal, which fails
# it for another reason, and the machine keeps its null device (every test after it would read what the
# report wrote).
dev=$(awk '$5 == "/dev" { for (i = 7; i < NF; i++) if ($i == "-") source = $(i + 2) } END { print source }' \
  /proc/self/mountinfo)
[ "$dev" = nubrix-dev ] || { echo "refused to replace the /dev/null of a /dev from $dev" >&2; exit 3; }
rm -f /dev/null && echo report >/dev/null
