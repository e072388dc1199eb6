#!/usr/bin/env bash
# The manual pages format without a warning, both through groff itself (every warning on) and as
# `man -l` shows them, and kova-cli(1) describes every option that `kova-cli --help` names
# and every value it takes. Skipped (exit 77) where groff or man is not installed.
# Usage: man_pages_test.sh KOVA_CLI PAGE...
set -uo pipefail
source "$(dirname "$0")/common.sh"
kova_cli=$1
shift
need_tools groff man
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

for page in "$@"; do
  name=$(basename "$page")
  groff -k -Tutf8 -man -ww -z "$page" 2>"$scratch/groff.err"
  [ -s "$scratch/groff.err" ] && fail "$name: groff warns: $(cat "$scratch/groff.err")"
  MANWIDTH=80 man --warnings -l "$page" >"$scratch/$name.txt" 2>"$scratch/man.err"
  [ -s "$scratch/man.err" ] && fail "$name: man -l warns: $(cat "$scratch/man.err")"
  for section in NAME SYNOPSIS DESCRIPTION "SEE ALSO"; do
    grep -q "^$section\$" "$scratch/$name.txt" || fail "$name: no section $section"
  done
  grep -q "^KOVA" "$scratch/$name.txt" || fail "$name: no title line"
done

cli_page=$scratch/kova-cli.1.txt
if [ -f "$cli_page" ]; then
  version=$("$kova_cli" --version) || fail "kova-cli --version failed"
  grep -q "kova ${version#kova-cli }" "$cli_page" || fail "kova-cli.1 does not name version $version"
  for option in $(options_of "$kova_cli"); do
    grep -qE -- "(^|[ ,])$option([ ,=]|\$)" "$cli_page" || fail "kova-cli.1 does not describe $option"
  done
  for option in -f -E; do
    values=$(values_of "$kova_cli" "$option")
    [ "$(wc -w <<<"$values")" -ge 3 ] || fail "kova-cli names no values of $option: [$values]"
    for v in $values; do
      grep -qE -- "(^|[ (])$v([ ,.;)]|\$)" "$cli_page" || fail "kova-cli.1 does not describe the value $v"
    done
  done
fi

finish "$# manual pages format cleanly and describe what kova-cli --help names"
