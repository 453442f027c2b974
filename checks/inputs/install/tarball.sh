#!/bin/sh
# SPDX-License-Identifier: MIT
# Makes ./nubrix.tar.gz, for an install row's TAMPER: a static tarball as packaging/pack.sh lays it out, of a
# stand-in tool and the project's completions, but for zsh's, which is ZSH_COMPLETION.
# usage: tarball.sh SOURCE_DIR ZSH_COMPLETION
set -eu
top=tree/nubrix-0-x86_64-linux
mkdir -p "$top/bin" "$top/share/zsh/site-functions" "$top/share/fish/vendor_completions.d"
cp "$(dirname "$0")/prints_zero.sh" "$top/bin/nubrix"
cp "$2" "$top/share/zsh/site-functions/_nubrix"
cp "$1/completion/nubrix.fish" "$top/share/fish/vendor_completions.d/"
tar -czf nubrix.tar.gz -C tree "${top#tree/}"
