#!/usr/bin/env bash
# The bash completion of kova-cli, called as bash calls it: the words of a command line in
# COMP_WORDS, the cursor's word in COMP_CWORD. It must offer every option that
# `kova-cli --help` names and every value kova-cli takes, folders (only) for FOLDER and files for
# --output.
# Usage: completion_test.sh COMPLETION_FILE KOVA_CLI
set -uo pipefail
source "$(dirname "$0")/common.sh"
completion=$(realpath "$1")
kova_cli=$(realpath "$2")
# shellcheck source=/dev/null
source "$completion"

# Offers for a command line; the last word is the one being completed ("" for a new word).
offers() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  _kova_cli
  printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd ' ' -
}
expect() {  # expect "WANTED OFFERS" WORD...
  local want=$1
  shift
  local got
  got=$(offers "$@")
  [ "$got" = "$want" ] || fail "[$*]: offered [$got], wanted [$want]"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
mkdir alpha "alps dir" -- -dash
touch alfa.txt

# Values of --format and --encoding, as separate words and after "=" (bash splits there).
expect "clip csv sheet txt xlsx" kova-cli -f ""
expect "clip csv sheet txt xlsx" kova-cli --format ""
expect "clip csv sheet txt xlsx" kova-cli --format = ""
expect "sheet" kova-cli -H --format = s
expect "xlsx" kova-cli --format x
expect "clip csv sheet txt xlsx" kova-cli --format=
expect "txt" kova-cli --format=t
expect "cp932 utf-8 utf-8-bom" kova-cli -E ""
expect "utf-8 utf-8-bom" kova-cli --encoding utf
expect "utf-8-bom" kova-cli --encoding = utf-8-
# Files and folders for --output; folders only for FOLDER; nothing to offer for --ext.
expect "alfa.txt alpha alps dir" kova-cli -o al
expect "alfa.txt alpha alps dir" kova-cli --output = al
expect "alpha alps dir" kova-cli al
expect "alpha alps dir" kova-cli -q -f csv al
expect "" kova-cli -e ""
expect "-dash" kova-cli -- -d
expect "--capacity --compare --count" kova-cli --c
# Files for the lists of --compare and --with.
expect "alfa.txt alpha alps dir" kova-cli --compare al
expect "alfa.txt alpha alps dir" kova-cli --compare old.csv --with al


# Every option that --help names, and every value that kova-cli takes, is offered.
all_options=" $(offers kova-cli -) "
for option in $(options_of "$kova_cli"); do
  [[ $all_options == *" $option "* ]] || fail "option $option of --help is not offered"
done
for option in -f -E; do
  values=$(values_of "$kova_cli" "$option")
  [ "$(wc -w <<<"$values")" -ge 3 ] || fail "kova-cli names no values of $option: [$values]"
  offered=" $(offers kova-cli "$option" "") "
  for v in $values; do
    [[ $offered == *" $v "* ]] || fail "value $v of $option is not offered"
  done
done

finish "bash completion: options, formats, encodings, files and folders as kova-cli --help says"
