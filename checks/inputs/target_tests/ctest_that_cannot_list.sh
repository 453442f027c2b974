#!/bin/sh
# SPDX-License-Identifier: MIT
# A ctest that cannot list the tests of the tree it is given.
echo "no such build tree" >&2
exit 1
