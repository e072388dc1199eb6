#!/usr/bin/env bash
# Surveys one folder that holds 1,000,000 files with kova-cli, warm cache: the record chain of
# such a folder is a million links long, so any recursion over it would exhaust the stack.
# Checks that kova-cli completes, that --count and the CSV rows both give the number of files
# find counts, and prints the wall time and the peak memory per file (target <= 250 bytes).
# A stat walk by find is timed beside it for scale. The memory per file is the peak resident
# memory over the number of files.
#
# usage: run_big_folder_bench.sh [-n RUNS] [--build DIR] [--keep DIR] [--files N] [--seed N]
#                                [FOLDER]
#
# Without FOLDER the folder is made with make_bench_tree --one-folder in a temporary folder, or
# in DIR/tree with --keep DIR, where it stays for the next run. --build names the build folder
# holding cli/kova-cli and bench/make_bench_tree (default build/release); KOVA_CLI and
# MAKE_BENCH_TREE name the programs directly.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/bench_common.sh"

runs=3 build= keep= folder= count=1000000 seed=1 gen_given=
while [ $# -gt 0 ]; do
  case $1 in
    -n) runs=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    --files) count=$2; gen_given=1; shift 2 ;;
    --seed) seed=$2; gen_given=1; shift 2 ;;
    -h|--help) sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    -*) die "unknown option $1 (see --help)" ;;
    *) [ -z "$folder" ] || die "give one FOLDER"; folder=$1; shift ;;
  esac
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || die "-n needs a positive whole number"

find_programs "$build"
if [ -n "$folder" ]; then
  [ -z "$gen_given" ] || die "--files and --seed make a folder: give them or FOLDER, not both"
  [ -d "$folder" ] || die "$folder is not a folder"
  tree_dir=$(cd "$folder" && pwd)
else
  prepare_tree "$keep" --one-folder "$count" --seed "$seed"
fi
work_dir=$(mktemp -d -t kova-bench-run.XXXXXX)
export TZ=Asia/Tokyo

echo "warming the cache..." >&2
files=$(find "$tree_dir" -type f | wc -l)
counted=$("$kova_cli" -q --count "$tree_dir") || die "kova-cli --count failed (exit $?)"
[ "$counted" -eq "$files" ] || die "kova-cli --count says $counted, find counts $files files"

kova_out=$work_dir/kova.csv
for ((r = 1; r <= runs; r++)); do
  echo "round $r of $runs" >&2
  measure kova "$kova_cli" -q -f csv -o "$kova_out" "$tree_dir"
  rows=$(wc -l <"$kova_out")
  [ "$rows" -eq "$files" ] || die "kova-cli wrote $rows rows, find counts $files files"
  measure stat_walk find "$tree_dir" -printf '%s\n' >/dev/null
done

kova_peak=$(median "$work_dir/kova.peak")
per_file=$(awk -v k="$kova_peak" -v n="$files" 'BEGIN { printf "%.0f", k * 1024 / n }')

echo
echo "folder: $tree_dir"
echo "files: $files (kova-cli --count and the CSV rows agree), warm cache, medians of $runs runs"
printf '  %-10s %16s %16s %12s\n' "" "wall s (min-max)" "user+sys s" "peak KiB"
for name in kova stat_walk; do
  case $name in kova) label=kova-cli ;; *) label="stat walk" ;; esac
  printf '  %-10s %6s (%s) %10s %12s\n' "$label" "$(median "$work_dir/$name.wall")" \
    "$(spread "$work_dir/$name.wall")" "$(median "$work_dir/$name.cpu")" "$(median "$work_dir/$name.peak")"
done
echo "kova-cli peak memory per file: $per_file bytes  (target <= 250: $(verdict "$per_file" 250))"
