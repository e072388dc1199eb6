#!/usr/bin/env bash
# scripts/run.sh --cli runs kova-cli in the caller's folder: a relative FOLDER and -o FILE are
# taken from there, not from the top of the repository.
# Usage: run_script_test.sh REPOSITORY BUILD_FOLDER
set -euo pipefail
repo=$1
export KOVA_BUILD_DIR=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
work=$(cd "$work" && pwd -P)
mkdir -p "$work/my tree/inner" "$work/elsewhere"
printf 'x' >"$work/my tree/a.txt"
printf 'yy' >"$work/my tree/inner/b.txt"
fail() { echo "FAIL: $*" >&2; exit 1; }

cd "$work/elsewhere"
out=$(bash "$repo/scripts/run.sh" --cli -q "../my tree") || fail "run.sh --cli ../my tree exited $?"
grep -q "^$work/my tree,a.txt,1," <<<"$out" || fail "no row of a.txt in: $out"
grep -q "^$work/my tree/inner,b.txt,2," <<<"$out" || fail "no row of inner/b.txt in: $out"

bash "$repo/scripts/run.sh" --cli -q -o list.csv "../my tree" || fail "run.sh with -o exited $?"
[ -f "$work/elsewhere/list.csv" ] || fail "-o list.csv was not written in the caller's folder"
[ "$(cat list.csv)" = "$out" ] || fail "list.csv differs from standard output"

cd "$work/my tree"
here=$(bash "$repo/scripts/run.sh" --cli) || fail "run.sh --cli exited $?"
[ "$here" = "$out" ] || fail "with no arguments the caller's folder is listed, got: $here"

set +e
missing=$(bash "$repo/scripts/run.sh" --cli -q no-such-folder 2>&1)
status=$?
set -e
[ "$status" -eq 1 ] || fail "a missing folder exits 1, got $status"
grep -q "no-such-folder" <<<"$missing" || fail "the message names the folder: $missing"
echo "run.sh --cli: relative FOLDER and -o FILE taken from the caller's folder"
