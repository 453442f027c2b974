# SPDX-License-Identifier: MIT
# A stand-in check: it declares its failures, and nothing else.
print("gone\t{what} is gone")
print("late\t{what} is late")
