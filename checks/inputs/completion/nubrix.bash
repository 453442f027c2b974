# SPDX-License-Identifier: MIT
# A wrong completion, for the completion and install checks' rows: every file name, for every word.
_nubrix() { COMPREPLY=($(compgen -f -- "${COMP_WORDS[COMP_CWORD]}")); }
complete -F _nubrix nubrix
