#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A coverage_report.sh whose report is another's changed by a sed script: a row copies this file into its
# folder, beside "script", the path of the coverage_report.sh to run, and "edit.sed", the change to what it
# prints. Its status is the script's.
set -euo pipefail
here=$(dirname "$0")
bash "$(cat "$here/script")" "$@" | sed -f "$here/edit.sed"
