# SPDX-License-Identifier: MIT
# bash completion for nubrix: flags until the flags end, then one file name, then nothing (nubrix ignores
# what follows its file name). A name that begins with "-" is offered only after "--", since before it nubrix
# would take the name for a flag.
_nubrix() {
  # bash splits "-l=false" into "-l", "=" and "false" ("=" is in COMP_WORDBREAKS). The pieces are joined
  # again where no blank parts them in the line, so that each word is an argument as nubrix will see it.
  local line=${COMP_LINE:0:COMP_POINT} rest piece
  local -a words=()
  local i n=0
  for ((i = 0; i <= COMP_CWORD; i++)); do
    piece=${COMP_WORDS[i]}
    rest=${line#"${line%%[![:blank:]]*}"}
    if ((n > 1)) && [[ $rest == "$line" && ($piece == =* || ${words[n - 1]} == *=) ]]; then
      words[n - 1]+=$piece
    else
      words[n++]=$piece
    fi
    line=${rest#"$piece"}
  done
  COMPREPLY=()
  local current=${words[n - 1]}
  # Replies replace only what bash takes for the word, the piece after the last "=": the part before it is
  # left off them.
  local before=${current%"${COMP_WORDS[COMP_CWORD]}"}
  # Flags end at "--" or at the first argument that is not a flag; after that only a file name is useful.
  for ((i = 1; i < n - 1; i++)); do
    case ${words[i]} in
      --)
        # The word after "--" is the file name, whatever it looks like.
        if ((i + 2 == n)); then
          COMPREPLY=($(compgen -f -- "$current"))
          COMPREPLY=("${COMPREPLY[@]#"$before"}")
        fi
        return
        ;;
      -?*) ;;
      *) return ;;
    esac
  done
  if [[ $current == -* ]]; then
    [[ $current == *=* ]] || COMPREPLY=($(compgen -W '-c -l -h --' -- "$current"))
  else
    # Flags may still come, so no name that begins with "-".
    COMPREPLY=($(compgen -f -X '-*' -- "$current"))
    COMPREPLY=("${COMPREPLY[@]#"$before"}")
  fi
}
complete -o filenames -o bashdefault -F _nubrix nubrix
