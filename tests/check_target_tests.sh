#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Each processor model that targets.tsv gives TARGET has its test in the build tree BUILD: one under qemu-user
# for each of its cpu_models, and, where KERNEL is "kernel" (a build that registers the kernel runs), one
# inside its kernel for each of its kernel_models. The table is read here apart from tests/CMakeLists.txt,
# so that a model the build reads from the wrong place, or not at all, fails rather than goes untested.
# usage: check_target_tests.sh TARGET CTEST BUILD [kernel]
set -uo pipefail
target=$1 ctest=$2 build=$3 kernel=${4:-}
# shellcheck source=tools/targets.sh
source "$(dirname "$0")/../tools/targets.sh"
cpu_models=$(target_fact "$target" cpu_models) || { echo "targets.tsv has no target $target" >&2; exit 2; }
kernel_models=""
[[ "$kernel" != kernel ]] || kernel_models=$(target_fact "$target" kernel_models)
# Listed from a scratch tree that includes BUILD's tests: ctest, even listing alone, rewrites the LastTest.log
# of the tree it runs in, which the suite running this check is writing, and from which CI reads the reasons
# of its skips.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/nubrix-target-tests.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
printf 'subdirs("%s")\n' "$(cd "$build" && pwd)" >"$scratch/CTestTestfile.cmake"
listing=$("$ctest" --test-dir "$scratch" -N 2>&1) || { echo "$listing"; echo "FAIL: ctest could not list the tests of $build"; exit 1; }
tests=$(sed -n 's/^ *Test *#[0-9]*: //p' <<<"$listing")
# A test's name for a model, as tests/CMakeLists.txt makes it: each run of other characters than letters and
# digits one underscore.
name_of() { sed -e 's/[^A-Za-z0-9][^A-Za-z0-9]*/_/g' <<<"$1"; }
failed=""
for entry in $cpu_models; do
  model=${entry%=*}
  [[ "$entry" =~ =[a-z0-9]+$ ]] || model=$entry
  name=$(name_of "$model")
  name=${name//_avx/_without_avx}
  if ! grep -q -x -E "[a-z_]+_runs?_on_$name" <<<"$tests"; then
    echo "FAIL: no test runs on $target's qemu-user model $model (*_run_on_$name or *_runs_on_$name)"
    failed=yes
  fi
done
for entry in $kernel_models; do
  model=${entry%=*}
  name=$(name_of "$model")
  name=${name//_pauth_impdef_on/}
  if ! grep -q -x -E "[a-z_]+_in_the_${target}_kernel_on_$name" <<<"$tests"; then
    echo "FAIL: no test runs in $target's kernel on model $model (*_in_the_${target}_kernel_on_$name)"
    failed=yes
  fi
done
[[ -z "$failed" ]] || exit 1
echo "each processor model that targets.tsv gives $target has its test in $build"
