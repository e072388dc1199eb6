#!/usr/bin/env bash
# Runs kova-cli again and again under address-space limits (ulimit -v) around what a survey of
# the tree needs, each run under a 60 s timeout, and checks how each one ends:
#
#   whole list     exit 0 and the output byte for byte the list of a run without a limit
#   out of memory  exit 1 and standard error one line: "kova-cli: out of memory", or the same
#                  with " while reading FOLDER" where the walk names the folder it was reading
#   anything else  a fault: an abort (134), a hang (killed at 60 s), another message, another
#                  status, or exit 0 with an output that is not the whole list
#
# The limits: first the smallest limit at which a run writes the list is found by halving the
# interval (LOW), then RUNS runs go through limits from 0.6 to 1.4 times LOW (--from and --to
# give other percentages) in even steps, a
# run for each limit and output form in turn (csv to a file, sheet to a file, cp932 to a file,
# csv to standard output), so that the program runs out at every stage: the walk, the
# ordering, the writing.
#
# usage: run_memory_limit_sweep.sh [-n RUNS] [-j JOBS] [--from PERCENT] [--to PERCENT]
#                                  [--build DIR] [--keep DIR] [--files N] [--folders N] [TREE]
# Defaults: 600 runs, 8 at a time, a tree of 50,000 files in 2,500 folders (made with
# make_bench_tree, in DIR/tree with --keep DIR). Ends with 1 when any run was a fault.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/bench_common.sh"

runs=600 jobs=8 build= keep= tree= files=50000 folders=2500 from=60 to=140
while [ $# -gt 0 ]; do
  case $1 in
    -n) runs=$2; shift 2 ;;
    -j) jobs=$2; shift 2 ;;
    --from) from=$2; shift 2 ;;
    --to) to=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --folders) folders=$2; shift 2 ;;
    -*) die "unknown option $1" ;;
    *) tree=$1; shift ;;
  esac
done
find_programs "$build"
if [ -z "$tree" ]; then
  prepare_tree "$keep" --files "$files" --folders "$folders"
  tree=$tree_dir
fi
work_dir=$(mktemp -d -t kova-sweep.XXXXXX)

forms=("-f csv" "-f sheet" "-f csv -E cp932" "-f csv -o -")
for i in "${!forms[@]}"; do
  read -ra args <<<"${forms[$i]}"
  if [[ ${forms[$i]} == *"-o -"* ]]; then
    "$kova_cli" -q "${args[@]}" "$tree" >"$work_dir/whole.$i" || die "a run without a limit failed"
  else
    "$kova_cli" -q "${args[@]}" -o "$work_dir/whole.$i" "$tree" || die "a run without a limit failed"
  fi
done

# one_run N LIMIT_KIB FORM: runs kova-cli once and prints "N LIMIT FORM OUTCOME STATUS".
one_run() {
  local n=$1 limit=$2 form=$3 out="$work_dir/out.$1" err="$work_dir/err.$1" status=0
  read -ra args <<<"${forms[$form]}"
  if [[ ${forms[$form]} == *"-o -"* ]]; then
    timeout -s KILL 60 bash -c 'ulimit -v "$1"; shift; exec "$@"' _ "$limit" \
      "$kova_cli" -q "${args[@]}" "$tree" >"$out" 2>"$err" || status=$?
  else
    timeout -s KILL 60 bash -c 'ulimit -v "$1"; shift; exec "$@"' _ "$limit" \
      "$kova_cli" -q "${args[@]}" -o "$out" "$tree" >/dev/null 2>"$err" || status=$?
  fi
  local outcome
  if [ "$status" = 0 ]; then
    if cmp -s "$out" "$work_dir/whole.$form" && [ ! -s "$err" ]; then outcome=whole; else outcome=PARTIAL; fi
  elif [ "$status" = 1 ] && [ "$(wc -l <"$err")" = 1 ] &&
    grep -Eq '^kova-cli: out of memory( while reading .+)?$' "$err"; then
    outcome=out-of-memory
  elif [ "$status" = 137 ]; then
    outcome=HANG
  elif [ "$status" = 134 ]; then
    outcome=ABORT
  else
    outcome="OTHER:$(head -c 200 "$err" | tr '\n ' '|_')"
  fi
  echo "$n $limit $form $outcome $status"
  rm -f "$out" "$err"
}

# The smallest limit (KiB) at which the first form writes the whole list.
succeeds_at() {
  local line
  line=$(one_run probe "$1" 0)
  [ "$(echo "$line" | awk '{ print $4 }')" = whole ]
}
low=16384 high=4194304
succeeds_at "$high" || die "no run succeeds even at $high KiB"
while [ $((high - low)) -gt 1024 ]; do
  mid=$(((low + high) / 2))
  if succeeds_at "$mid"; then high=$mid; else low=$mid; fi
done
echo "smallest limit that wrote the list: about $high KiB" >&2

export -f one_run
export kova_cli tree work_dir
export forms_joined
forms_joined=$(printf '%s\n' "${forms[@]}")
started=$EPOCHREALTIME
for ((n = 0; n < runs; n++)); do
  # Limits from FROM to TO percent of the smallest, stepping through the range once per 100 runs.
  limit=$((high * (from + (n % 100) * (to - from) / 99) / 100))
  echo "$n $limit $((n % ${#forms[@]}))"
done | xargs -P "$jobs" -L 1 bash -c '
  mapfile -t forms <<<"$forms_joined"
  one_run "$0" "$1" "$2"' >"$work_dir/results" 2>/dev/null  # (the shells' notes of killed runs)

sort -n "$work_dir/results" >"$work_dir/sorted"
echo "runs: $(wc -l <"$work_dir/sorted") in $(seconds_since "$started") s, limits $((high * from / 100))-$((high * to / 100)) KiB ($from-$to % of $high)"
awk '{ print $4 }' "$work_dir/sorted" | sed 's/:.*//' | sort | uniq -c | awk '{ printf "  %-14s %d\n", $2, $1 }'
for i in "${!forms[@]}"; do
  awk -v f="$i" '$3 == f { n++; if ($4 == "whole") w++; else if ($4 == "out-of-memory") o++ }
    END { printf "  form %-18s runs %d, whole %d, out of memory %d\n", "\"'"${forms[$i]}"'\"", n, w, o }' "$work_dir/sorted"
done
faults=$(awk '$4 != "whole" && $4 != "out-of-memory"' "$work_dir/sorted")
if [ -n "$faults" ]; then
  echo "faults (run, limit KiB, form, outcome, status):"
  echo "$faults"
  exit 1
fi
echo "faults: none"
