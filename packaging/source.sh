#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What a source tree is of, and its source tarball. A source tree is either a git checkout (the source
# directory is the top of its work tree), or a tree unpacked from the source tarball, which carries the file
# source-stamp: the commit it was archived from, that commit's time, and the mode and SHA-256 of each of the
# commit's files. The stamp is what lets a tree without git say which commit it is, give the commit's time
# to builds as SOURCE_DATE_EPOCH, tell whether its files still are the commit's, and make the same source
# tarball again.
#
# A tree with a source-stamp is taken for what the stamp says, even inside a git work tree: a packager's
# repository that imported the tarball has commits of its own, whose times are not the release's. Anywhere
# else git is asked, and only when the source directory is the top of its work tree, never of a repository
# that merely encloses it. SOURCE_DATE_EPOCH, when set, is the time of what is built from either (epoch),
# but never of the source tarball, which is of the commit alone.
#
# usage: source.sh state SOURCE_DIR
#          prints "TIME COMMIT clean|modified FROM": the commit's time and id, whether the files that belong
#          to it are unchanged (others are not looked at, as git status --untracked-files=no), FROM git|stamp
#        source.sh epoch SOURCE_DIR
#          prints SOURCE_DATE_EPOCH if it is set, or else the commit's time
#        source.sh tarball SOURCE_DIR VERSION OUT_FILE
#          writes nubrix-VERSION.tar.gz: every file of the commit under nubrix-VERSION/, and source-stamp.
#          Members are in name order, owned by 0/0 without names, all of the commit's time, modes 0644 or
#          0755; gzip -n stores neither a name nor a time. From a git checkout it is of HEAD, whatever the
#          work tree holds; from an unpacked tarball, its own files again with its stamp, which it refuses
#          if any of them is not the commit's any more.
set -euo pipefail
stamp_name="source-stamp"

die() {
  echo "source.sh: $*" >&2
  exit 1
}

# kind SOURCE_DIR: stamp, git, or nothing (and status 1) for a tree that is neither.
kind() {
  local source=$1 top
  if [ -f "$source/$stamp_name" ]; then
    echo stamp
    return
  fi
  top=$(git -C "$source" rev-parse --show-toplevel 2>/dev/null) || return 1
  [ "$(cd "$top" && pwd -P)" = "$(cd "$source" && pwd -P)" ] || return 1
  echo git
}

neither() {
  die "$1 is neither a git checkout nor a tree unpacked from the source tarball (it has no $stamp_name)"
}

# stamp_field STAMP NAME: the value of the stamp's line "NAME VALUE".
stamp_field() {
  local value
  value=$(awk -v name="$2" '$1 == name { print $2; exit }' "$1")
  [ -n "$value" ] || die "$1 has no '$2' line"
  echo "$value"
}

# stamp_files STAMP: its file lines, "MODE SHA256 PATH".
stamp_files() { grep -E '^(100644|100755|120000) [0-9a-f]{64} ' "$1"; }

# content_sum PATH: the SHA-256 of a file's bytes, or of a symbolic link's target.
content_sum() {
  if [ -L "$1" ]; then
    printf '%s' "$(readlink "$1")" | sha256sum | cut -d' ' -f1
  else
    sha256sum <"$1" | cut -d' ' -f1
  fi
}

# changed SOURCE_DIR: each file the stamp lists whose mode or bytes differ, one line each. The regular files'
# modes and sums are read with one stat and one sha256sum for all of them (a process per file took seconds).
changed() {
  local source=$1 mode sum path i
  local -a paths=() listed=() regular=() modes=() sums=()
  local -A now=()  # path: "MODE SUM" as the tree has it, or "none"
  while read -r mode sum path; do
    paths+=("$path")
    listed+=("$mode $sum")
    if [ -L "$source/$path" ]; then
      now[$path]="120000 $(content_sum "$source/$path")"
    elif [ -f "$source/$path" ]; then
      regular+=("$path")
    else
      now[$path]=none
    fi
  done < <(stamp_files "$source/$stamp_name")
  if ((${#regular[@]} > 0)); then
    mapfile -t modes < <(cd "$source" && stat -c %A -- "${regular[@]}")
    mapfile -d '' -t sums < <(cd "$source" && sha256sum -z -- "${regular[@]}")
    for i in "${!regular[@]}"; do
      mode=100644
      [ "${modes[i]:3:1}" != x ] || mode=100755
      now[${regular[i]}]="$mode ${sums[i]%% *}"
    done
  fi
  for i in "${!paths[@]}"; do
    path=${paths[i]}
    read -r mode sum <<<"${listed[i]}"
    if [ "${now[$path]%% *}" != "$mode" ]; then
      echo "$path (mode $mode, now ${now[$path]%% *})"
    elif [ "${now[$path]#* }" != "$sum" ]; then
      echo "$path (contents)"
    fi
  done
}

state() {
  local source=$1 from time commit differ status=clean
  from=$(kind "$source") || neither "$source"
  case $from in
    stamp)
      time=$(stamp_field "$source/$stamp_name" time)
      commit=$(stamp_field "$source/$stamp_name" commit)
      # Assigned first: inside the test, a comparison that failed would leave nothing and read as clean.
      differ=$(changed "$source")
      [ -z "$differ" ] || status=modified
      echo "$time $commit $status stamp"
      ;;
    git)
      time=$(git -C "$source" log -1 --format=%ct HEAD)
      commit=$(git -C "$source" rev-parse HEAD)
      [ -z "$(git -C "$source" status --porcelain --untracked-files=no)" ] || status=modified
      echo "$time $commit $status git"
      ;;
  esac
}

# write_stamp SOURCE_DIR TREE: the stamp of HEAD, whose files git archive laid out in TREE; fails unless
# TREE holds exactly the commit's files with the commit's bytes (export-ignore or export-subst attributes
# would make the archive something else).
write_stamp() {
  local source=$1 tree=$2 meta mode type object path listed
  listed=$(cd "$tree" && find . -mindepth 1 ! -type d -printf '%P\n' | LC_ALL=C sort)
  [ "$listed" = "$(git -C "$source" ls-tree -r -z --name-only HEAD | tr '\0' '\n' | LC_ALL=C sort)" ] ||
    die "git archive HEAD does not hold exactly the files of HEAD (export-ignore?)"
  echo "# The source of nubrix, archived from the commit below. A build without git takes the commit's time"
  echo "# for SOURCE_DATE_EPOCH when that is not set; packaging/source.sh compares the files with the list."
  echo "commit $(git -C "$source" rev-parse HEAD)"
  echo "time $(git -C "$source" log -1 --format=%ct HEAD)"
  while IFS=$'\t' read -r -d '' meta path; do
    read -r mode type object <<<"$meta"
    case $path in
      *$'\n'* | ' '* | *' ') die "'$path': a file name the stamp cannot hold" ;;
    esac
    case $mode$type in
      100644blob | 100755blob) [ "$(git -C "$source" hash-object --no-filters "$tree/$path")" = "$object" ] ||
        die "$path: git archive changed its bytes (export-subst?)" ;;
      120000blob) [ "$(printf '%s' "$(readlink "$tree/$path")" | git -C "$source" hash-object --stdin)" = "$object" ] ||
        die "$path: git archive changed the link's target" ;;
      *) die "$path: a $type of mode $mode, which the stamp cannot describe" ;;
    esac
    echo "$mode $(content_sum "$tree/$path") $path"
  done < <(git -C "$source" ls-tree -r -z --format=$'%(objectmode) %(objecttype) %(objectname)\t%(path)' HEAD)
}

tarball() {
  local source=$1 version=$2 out=$3 from top time mode sum path
  work=$(mktemp -d "${TMPDIR:-/tmp}/nubrix-source.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  top=$work/nubrix-$version
  mkdir "$top"
  from=$(kind "$source") || neither "$source"
  case $from in
    git)
      git -C "$source" archive --format=tar HEAD | tar -xf - -C "$top"
      write_stamp "$source" "$top" >"$work/$stamp_name"
      mv "$work/$stamp_name" "$top/$stamp_name"
      ;;
    stamp)
      local differ
      differ=$(changed "$source")
      [ -z "$differ" ] || die "$source differs from commit $(stamp_field "$source/$stamp_name" commit), of which its \
$stamp_name says it is, so no tarball of that commit can be made from it: $(tr '\n' ' ' <<<"$differ")"
      while read -r mode sum path; do
        mkdir -p "$top/$(dirname "$path")"
        cp -P "$source/$path" "$top/$path"
      done < <(stamp_files "$source/$stamp_name")
      cp "$source/$stamp_name" "$top/$stamp_name"
      ;;
  esac
  time=$(stamp_field "$top/$stamp_name" time)
  # The modes are the commit's, whatever the umask of whoever unpacked the tree or archived it.
  find "$top" -type d -exec chmod 0755 {} +
  find "$top" -type f -exec chmod 0644 {} +
  while read -r mode sum path; do
    [ "$mode" != 100755 ] || chmod 0755 "$top/$path"
  done < <(stamp_files "$top/$stamp_name")
  mkdir -p "$(dirname "$out")"
  tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$time" --format=gnu -C "$work" \
    -cf - "nubrix-$version" | gzip -9n >"$out.new"
  mv "$out.new" "$out"
}

command=${1:-}
case $command in
  state) state "$2" ;;
  epoch)
    if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
      echo "$SOURCE_DATE_EPOCH"
    else
      state "$2" | cut -d' ' -f1
    fi
    ;;
  tarball) tarball "$2" "$3" "$4" ;;
  *)
    echo "usage: source.sh state|epoch SOURCE_DIR, or source.sh tarball SOURCE_DIR VERSION OUT_FILE" >&2
    exit 2
    ;;
esac
