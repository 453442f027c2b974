# SPDX-License-Identifier: MIT
# A wrong completion, for the completion check's own test: every file name, for every word.
complete -c nubrix -F
