#!/bin/sh
# SPDX-License-Identifier: MIT
# A ctest whose listing (ctest --test-dir DIR -N) is the file "listing" beside the link to it that a row makes.
exec cat "$(dirname "$0")/listing"
