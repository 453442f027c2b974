#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the coverage workflow's steps (tools/coverage_report.sh reset, the tests, report) on a build of one
# small instrumented C file, and checks that the report is printed on standard output and that /dev/null
# is still the null device afterwards: a report tool handed /dev/null as its output file replaces it, as
# root, with a regular file. As root the steps run in a mount namespace of their own whose /dev is a fresh
# one, so that a slip harms only that copy; elsewhere such a tool fails, for it cannot replace the node.
# Exits 77 (skipped) when gcovr is not installed.
# usage: check_coverage_report.sh COVERAGE_REPORT_SH C_COMPILER WORK_DIR
set -euo pipefail
script=$1
cc=$2
work=$3
command -v gcovr >/dev/null || { echo "skipped: gcovr is not installed (package gcovr)"; exit 77; }
rm -rf "$work"
mkdir -p "$work/source/src" "$work/build"
cat >"$work/source/src/unit.c" <<'EOF'
int main(int argc, char **argv) {
  (void)argv;
  if (argc > 5) {
    return 1;
  }
  return 0;
}
EOF
"$cc" --coverage -O0 -c "$work/source/src/unit.c" -o "$work/build/unit.o"
"$cc" --coverage "$work/build/unit.o" -o "$work/build/unit"

# The steps, as CTest runs them around the tests of a coverage build; then, whether or not one failed, what
# /dev/null is, and the steps' status.
steps='status=0
  { bash "$0" reset "$1" "$2" && "$2/unit" && bash "$0" report "$1" "$2"; } || status=$?
  stat -c "%F %t:%T" /dev/null && exit "$status"'
fresh_dev='mount -t tmpfs -o mode=0755 nubrix-dev /dev &&
  mknod -m 0666 /dev/null c 1 3 && mknod -m 0666 /dev/zero c 1 5 && mknod -m 0666 /dev/urandom c 1 9 &&
  ln -s /proc/self/fd /dev/fd && ln -s fd/0 /dev/stdin && ln -s fd/1 /dev/stdout && ln -s fd/2 /dev/stderr'
where="this machine's /dev"
if [ "$(id -u)" = 0 ] && command -v mount >/dev/null && bash "$(dirname "$0")/own_namespace.sh" mount >/dev/null; then
  where="a fresh /dev of its own"
  run=(unshare --mount --propagation private bash -c "$fresh_dev && { $steps; }" "$script")
else
  run=(bash -c "$steps" "$script")
fi
status=0
output=$("${run[@]}" "$work/source" "$work/build" 2>&1) || status=$?
echo "$output"
echo "(the steps ran with $where)"
failed=0
[ "$status" = 0 ] || { echo "FAIL: the steps exited with $status"; failed=1; }
last=$(tail -n 1 <<<"$output")
[ "$last" = "character special file 1:3" ] ||
  { echo "FAIL: /dev/null after the report is not the null device (stat said '$last')"; failed=1; }
# The one line never run is the early return (line 4), the one branch never taken the one to it.
for expected in '^== Lines of src/' '^src/unit\.c +4 +3 +75% +4$' '^== Branches of src/' '^src/unit\.c +2 +1 +50% +3$' \
  '^lines: 75\.0% \(3 out of 4\)$' '^branches: 50\.0% \(1 out of 2\)$'; do
  grep -qE "$expected" <<<"$output" || { echo "FAIL: no line matching '$expected' in the report"; failed=1; }
done
exit "$failed"
