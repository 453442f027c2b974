# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# Reads targets.tsv, the table of the targets, for the scripts that source this file. A field "-" is printed
# as nothing; a list field's words are separated by spaces.
nubrix_targets_table=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/targets.tsv

# The awk text both lookups start with: skips comments, finds COLUMN's field number (at) in the header row,
# and stops with status 2, saying why, at an unknown column or a row of another number of fields.
# shellcheck disable=SC2016 # (awk's own $ fields)
nubrix_table_awk='
  /^#/ || /^$/ { next }
  !fields {
    fields = NF
    for (i = 1; i <= NF; i++) if ($i == column) at = i
    if (!at) { print table ": no column " column >"/dev/stderr"; status = 2; exit }
    next
  }
  NF != fields { print table ": " NF " fields, not the " fields " of the header row: " $0 >"/dev/stderr"; status = 2; exit }'

# target_fact TARGET COLUMN: prints TARGET's COLUMN; fails, printing nothing, where no row is TARGET's.
target_fact() {
  awk -F '\t' -v target="$1" -v column="$2" -v table="$nubrix_targets_table" "$nubrix_table_awk"'
    $1 == target { print ($at == "-" ? "" : $at); found = 1; exit }
    END { exit status ? status : !found }' "$nubrix_targets_table"
}

# targets_where COLUMN PATTERN: prints, one a line in the table's order, the targets whose COLUMN matches the
# extended regular expression PATTERN whole.
targets_where() {
  awk -F '\t' -v column="$1" -v pattern="^($2)\$" -v table="$nubrix_targets_table" "$nubrix_table_awk"'
    $at ~ pattern { print $1 }
    END { exit status }' "$nubrix_targets_table"
}
