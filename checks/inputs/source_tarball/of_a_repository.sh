#!/bin/sh
# SPDX-License-Identifier: MIT
# A row's source for checks/source_tarball.py, in the current folder (a copy of the package fixture): ./repo, a
# git repository of one commit holding packaging/source.sh and a link to it, and out/nubrix-VERSION.tar.gz made
# of it by packaging/source.sh. Skips (77) where git is missing.
#   of_a_repository.sh SOURCE VERSION
set -eu
source=$1 version=$2
sh "$(dirname "$0")/../needs.sh" git
mkdir -p repo/packaging
cp "$source/packaging/source.sh" repo/packaging/
ln -s packaging/source.sh repo/link
git -C repo init -q
git -C repo add .
GIT_COMMITTER_DATE='@1600000000 +0000' git -C repo -c user.name=t -c user.email=t@example.org commit -q -m one
bash "$source/packaging/source.sh" tarball "$PWD/repo" "$version" "out/nubrix-$version.tar.gz"
