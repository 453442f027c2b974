#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The completion for SHELL (bash, zsh or fish) offers the flags while flags may come, one file name after
# them, and nothing once the file name has been given (nubrix ignores later arguments). Each shell runs its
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
touch -- notes.txt -dashed

# complete_line WORD...: the candidates for the last word, sorted, on one line.
case $shell in
  bash)
    source "$script"
    complete_line() {
      COMP_WORDS=(nubrix "$@")
      COMP_CWORD=$#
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
        _files() { print -l -- ${words[CURRENT]}*(N); }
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
expect "-dashed notes.txt" -l ""
expect "notes.txt" -l no
expect "-dashed" -- -d
expect "-dashed notes.txt" -c -- ""
expect "" -- notes.txt ""
expect "" notes.txt ""
expect "" -c notes.txt -
[ "$failed" -eq 0 ] && echo "$shell completion: all cases pass"
exit "$failed"
