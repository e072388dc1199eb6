#!/usr/bin/env bash
# Runs kova-cli again and again over a tree while a folder of it is swapped, in a loop, for a
# link to a look-alike folder outside the tree, and counts the runs that listed a file from
# outside. The walk must never follow such a link: every run lists only the tree's own files
# (the swapped folder is either listed from the tree or passed by as unreadable, with exit 0).
#
#   tree/swapped/d0 .. d49, each with files inside_*      the folder that is swapped
#   tree/plain/...                                         a few hundred folders besides
#   outside/swapped/d0 .. d49, each with files OUTSIDE_*   the look-alike
#
# RUNS runs at `ulimit -n 12` (few descriptors: folders are opened by more than one name from a
# folder above) and RUNS without a limit. Takes a minute or two for the default 1,000 each; not
# run by CI.
#
# usage: run_swap_sweep.sh [-n RUNS] [--build DIR]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/bench_common.sh"

runs=1000 build=
while [ $# -gt 0 ]; do
  case $1 in
    -n) runs=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    -h|--help) sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) die "unknown argument $1 (see --help)" ;;
  esac
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || die "-n needs a positive whole number"
find_programs "$build"
command -v python3 >/dev/null || die "needs python3 for the swapping loop"

work_dir=$(mktemp -d -t kova-swap.XXXXXX)
for side in tree outside; do
  tag=$([ "$side" = tree ] && echo inside || echo OUTSIDE)
  for d in $(seq 0 49); do
    mkdir -p "$work_dir/$side/swapped/d$d/deeper"
    for f in 1 2 3; do : >"$work_dir/$side/swapped/d$d/${tag}_$f"; done
    : >"$work_dir/$side/swapped/d$d/deeper/${tag}_deep"
  done
done
for a in $(seq 0 19); do
  for b in $(seq 0 14); do
    mkdir -p "$work_dir/tree/plain/a$a/b$b"
    : >"$work_dir/tree/plain/a$a/b$b/file"
  done
done

# The swapper: the folder goes out of the tree and a link to the look-alike takes its name, then
# back, as fast as it can, until its stop file appears.
python3 - "$work_dir" <<'PY' &
import os, sys
w = sys.argv[1]
real, link, moved, stop = (f"{w}/tree/swapped", f"{w}/outside/swapped", f"{w}/moved", f"{w}/stop")
while not os.path.exists(stop):
    os.rename(real, moved)
    os.symlink(link, real)
    os.unlink(real)
    os.rename(moved, real)
PY
swapper=$!
stop_swapper() {
  : >"$work_dir/stop"
  wait "$swapper" 2>/dev/null || true
}

sweep() {
  local label=$1 limit=$2 escaped=0 skipped=0 failed=0 i status
  for ((i = 0; i < runs; i++)); do
    status=0
    (ulimit -n "$limit"; exec "$kova_cli" -q "$work_dir/tree") >"$work_dir/out" 2>"$work_dir/err" || status=$?
    grep -q OUTSIDE "$work_dir/out" && escaped=$((escaped + 1))
    [ -s "$work_dir/err" ] && skipped=$((skipped + 1))
    [ "$status" = 0 ] || failed=$((failed + 1))
  done
  echo "$label: $runs runs, $escaped with rows from outside the tree, $skipped with folders passed by, $failed not exit 0"
  [ "$escaped" = 0 ]
}

result=0
sweep "ulimit -n 12" 12 || result=1
sweep "no limit    " "$(ulimit -Hn)" || result=1
stop_swapper
[ "$result" = 0 ] && echo "no run listed a file from outside the tree" || echo "SOME RUNS LISTED FILES FROM OUTSIDE THE TREE"
exit "$result"
