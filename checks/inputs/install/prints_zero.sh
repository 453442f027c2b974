#!/bin/sh
# SPDX-License-Identifier: MIT
# A tool that miscounts, for the install check's rows: 0 for every count.
echo 0
