# SPDX-License-Identifier: MIT
# bash completion for nubrix: flags until the flags end, then one file name, then nothing (nubrix ignores
# what follows its file name).
_nubrix() {
  local current=${COMP_WORDS[COMP_CWORD]}
  local i
  # Flags end at "--" or at the first argument that is not a flag; after that only a file name is useful.
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      --)
        # The word after "--" is the file name, whatever it looks like.
        if ((i + 1 == COMP_CWORD)); then COMPREPLY=($(compgen -f -- "$current")); fi
        return
        ;;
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
