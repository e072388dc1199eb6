#!/usr/bin/env bash
# Fails when one of the programs given has an RPATH or RUNPATH with an empty element (a leading,
# trailing or doubled colon, or an empty value): the loader reads an empty element as the current
# folder, so a library planted where the program is started would be loaded.
# Usage: no_empty_runpath.sh PROGRAM...
set -euo pipefail
[ $# -gt 0 ] || { echo "no programs given" >&2; exit 2; }
bad=0
for program in "$@"; do
  dynamic=$(readelf -d -W "$program") || { echo "$program: readelf failed" >&2; exit 2; }
  while IFS= read -r path; do
    if [ -z "$path" ] || [[ "$path" == :* || "$path" == *: || "$path" == *::* ]]; then
      echo "$program: empty element in [$path]" >&2
      bad=1
    fi
  done < <(sed -n 's/.*(R\(UN\)\{0,1\}PATH).*path: \[\(.*\)\]$/\2/p' <<<"$dynamic")
done
[ "$bad" -eq 0 ] && echo "$# programs checked: no empty RPATH or RUNPATH element"
exit "$bad"
