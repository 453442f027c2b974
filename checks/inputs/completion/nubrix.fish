# SPDX-License-Identifier: MIT
# A wrong completion, for the completion and install checks' rows: every file name, for every word.
complete -c nubrix -F
