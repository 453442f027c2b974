#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The completion for SHELL (bash, zsh or fish) offers the flags while flags may come, one file name after
# them, and nothing once the file name has been given (nubrix ignores later arguments). A name that begins
# with "-" is offered only after "--" (before it, nubrix takes it for a flag), and a flag with a value
# ("-l=false") is a flag like any other, though bash splits it at "=". Each shell runs its
# real completion script; zsh's completion system calls _files and compadd, which are stood in for here
# with what they would offer, after compinit has shown that the script registers itself for nubrix.
# Exits 77 (skipped) when SHELL is not installed.
# usage: check_completion.sh SHELL COMPLETION_FILE
set -euo pipefail
shell=$1
script=$(realpath "$2")
command -v "$shell" >/dev/null || { echo "skipped: $shell is not installed"; exit 77; }
dir=$(mktemp -d)
scratch=$(mktemp -d)
trap 'rm -rf "$dir" "$scratch"' EXIT
cd "$dir"
touch -- notes.txt -notes.txt

# complete_line WORD...: the candidates for the last word, sorted, on one line.
case $shell in
  bash)
    # shellcheck source=/dev/null  # the completion under test, named at run time
    source "$script"
    # As readline does, each argument is split into pieces at each run of "=" (it is in COMP_WORDBREAKS):
    # "-l=false" is "-l", "=" and "false". The line ends at the cursor.
    complete_line() {
      local word split
      COMP_WORDS=(nubrix)
      COMP_LINE=nubrix
      for word; do
        COMP_LINE+=" $word"
        split=0
        while [[ $word =~ ^([^=]*)(=+)(.*)$ ]]; do
          if [ -n "${BASH_REMATCH[1]}" ]; then COMP_WORDS+=("${BASH_REMATCH[1]}"); fi
          COMP_WORDS+=("${BASH_REMATCH[2]}")
          word=${BASH_REMATCH[3]}
          split=1
        done
        if [ -n "$word" ] || [ "$split" = 0 ]; then COMP_WORDS+=("$word"); fi
      done
      COMP_POINT=${#COMP_LINE}
      COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
      COMPREPLY=()
      _nubrix
      printf '%s\n' "${COMPREPLY[@]}" | sort | xargs
    }
    ;;
  zsh)
    registered=$(zsh -f -c "fpath=(${script%/*} \$fpath); autoload -U compinit; compinit -u -d $scratch/zcompdump
      print -r -- \$_comps[nubrix]")
    [ "$registered" = _nubrix ] || { echo "FAIL: compinit does not register _nubrix for nubrix"; exit 1; }
    complete_line() {
      zsh -f -c '
        script=$1; shift
        words=(nubrix "$@"); CURRENT=$#words
        compadd() {  # offers, as the completion system would, the candidates that match the word
          [[ $1 == -- ]] && shift
          local candidate
          for candidate; do [[ $candidate == ${words[CURRENT]}* ]] && print -r -- $candidate; done
          return 0
        }
        _files() {  # the names that begin with the word, less those that -F (PATTERNS) ignores
          local -a ignored
          [[ $1 == -F ]] && ignored=(${=${${2#\(}%\)}})
          local name pattern
          for name in ${words[CURRENT]}*(N); do
            for pattern in $ignored; do [[ $name == ${~pattern} ]] && continue 2; done
            print -r -- $name
          done
        }
        source $script || true' zsh "$script" "$@" | sort | xargs
    }
    ;;
  fish)
    complete_line() {
      local line="nubrix" word
      for word in "$@"; do line+=" $word"; done
      fish --no-config -c 'source $argv[1]; complete -C $argv[2]' "$script" "$line" | cut -f1 | sort | xargs
    }
    ;;
  *) echo "unknown shell $shell"; exit 2 ;;
esac

failed=0
expect() {
  local want=$1
  shift
  local got
  got=$(complete_line "$@")
  if [ "$got" != "$want" ]; then
    echo "FAIL ($shell): nubrix $*<TAB> gave [$got], expected [$want]"
    failed=1
  fi
}
expect "-- -c -h -l" -
expect "-c" -c
expect "-- -c -h -l" -l -
expect "" -l -n
expect "notes.txt" -l ""
expect "notes.txt" -l no
expect "-notes.txt" -- -n
expect "-notes.txt" -l -- -n
expect "-notes.txt notes.txt" -c -- ""
expect "" -- notes.txt ""
expect "" notes.txt ""
expect "" -c notes.txt -
# A flag with a value is one argument, "=" and all.
expect "notes.txt" -l=false ""
expect "notes.txt" -c=true -l=0 no
expect "-- -c -h -l" -l=false -
expect "" -l=
# An empty value too: "-l=" is a flag, and the file name may follow it.
expect "notes.txt" -l= ""
expect "-notes.txt notes.txt" -l=false -- ""
expect "" -l=false notes.txt ""
# fish shows a description beside each flag: the flags' offers are compared whole.
if [ "$shell" = fish ]; then
  described=$(fish --no-config -c 'source $argv[1]; complete -C "nubrix -"' "$script" | LC_ALL=C sort)
  if [ "$described" != "$(printf '%s\t%s\n' -- 'end of the flags' -c 'print the byte counts' -h 'print the usage listing' \
    -l 'print the line counts')" ]; then
    echo "FAIL (fish): nubrix -<TAB> describes the flags otherwise: [$(tr '\t\n' ': ' <<<"$described")]"
    failed=1
  fi
fi
[ "$failed" -eq 0 ] && echo "$shell completion: all cases pass"
exit "$failed"
