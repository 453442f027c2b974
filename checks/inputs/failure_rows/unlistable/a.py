# SPDX-License-Identifier: MIT
import sys
sys.exit("no list")
