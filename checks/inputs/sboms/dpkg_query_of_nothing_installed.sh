#!/bin/sh
# SPDX-License-Identifier: MIT
# A stand-in dpkg-query (copied into a row's bin/) for which no package is installed: it knows each, but as
# not installed, and answers everything else as dpkg-query does.
case "$*" in
  *db:Status-Status*) echo not-installed ;;
  *) exec /usr/bin/dpkg-query "$@" ;;
esac
