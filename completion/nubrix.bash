# SPDX-License-Identifier: MIT
# bash completion for nubrix: flags until the flags end, then file names.
_nubrix() {
  local current=${COMP_WORDS[COMP_CWORD]}
  local i
  # Flags end at "--" or at the first argument that is not a flag; after that only a file name is useful.
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      --) COMPREPLY=($(compgen -f -- "$current")); return ;;
      -?*) ;;
      *) COMPREPLY=(); return ;;
    esac
  done
  if [[ $current == -* ]]; then
    COMPREPLY=($(compgen -W '-c -l -h --' -- "$current"))
  else
    COMPREPLY=($(compgen -f -- "$current"))
  fi
}
complete -o filenames -o bashdefault -F _nubrix nubrix
