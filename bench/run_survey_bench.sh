#!/usr/bin/env bash
# Times a full survey by kova-cli against two yardsticks on the same tree, warm cache:
#
#   kova-cli     kova-cli -q -f csv -o FILE TREE
#   find+sort    find TREE -type f -printf '%h,%f,%s,%TY/%Tm/%Td,%TH:%TM:%.2TS\n' | LC_ALL=C sort > FILE
#   stat walk    find TREE -printf '%s\n' > /dev/null        (reads and stats every entry)
#
# All three run with TZ=Asia/Tokyo: with TZ unset glibc re-reads the zone file for every time
# it converts, which would measure that and not the walk. The three take turns, RUNS rounds
# after one warm-up round, and the medians are compared. Targets: kova-cli at most 0.5 of
# find+sort, at most 1.5 of the stat walk, and at most 250 bytes of peak memory per file
# (peak resident memory over the number of files: the program's fixed few MiB are included, so
# the figure means something on large trees only).
#
# usage: run_survey_bench.sh [-n RUNS] [--build DIR] [--keep DIR] [--files N] [--folders N]
#                            [--seed N] [TREE]
#
# Without TREE a tree is made with make_bench_tree (300,000 files in 15,000 folders by
# default) in a temporary folder, or in DIR/tree with --keep DIR, where it stays for the next
# run. --build names the build folder holding cli/kova-cli and bench/make_bench_tree (default
# build/release); KOVA_CLI and MAKE_BENCH_TREE name the programs directly.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/bench_common.sh"

runs=5 build= keep= tree=
gen_args=()
while [ $# -gt 0 ]; do
  case $1 in
    -n) runs=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    --files|--folders|--seed) gen_args+=("$1" "$2"); shift 2 ;;
    -h|--help) sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    -*) die "unknown option $1 (see --help)" ;;
    *) [ -z "$tree" ] || die "give one TREE"; tree=$1; shift ;;
  esac
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || die "-n needs a positive whole number"

find_programs "$build"
if [ -n "$tree" ]; then
  [ ${#gen_args[@]} -eq 0 ] || die "--files, --folders and --seed make a tree: give them or TREE, not both"
  [ -d "$tree" ] || die "$tree is not a folder"
  tree_dir=$(cd "$tree" && pwd)
else
  prepare_tree "$keep" "${gen_args[@]}"
fi
work_dir=$(mktemp -d -t kova-bench-run.XXXXXX)
export TZ=Asia/Tokyo

kova_out=$work_dir/kova.csv
find_out=$work_dir/find.csv
run_kova() { measure kova "$kova_cli" -q -f csv -o "$kova_out" "$tree_dir"; }
run_find_sort() {
  measure find_sort bash -c 'find "$1" -type f -printf "%h,%f,%s,%TY/%Tm/%Td,%TH:%TM:%.2TS\n" | LC_ALL=C sort > "$2"' \
    _ "$tree_dir" "$find_out"
}
run_stat_walk() { measure stat_walk find "$tree_dir" -printf '%s\n' >/dev/null; }

echo "warming the cache..." >&2
run_stat_walk
run_kova
run_find_sort
rm -f "$work_dir"/*.wall "$work_dir"/*.cpu "$work_dir"/*.peak

# The rows must be the same set of files as find's: a benchmark of wrong output means nothing.
# kova-cli's columns are folder, name, size, attributes, date, time with CR LF line ends; the
# generated names hold no comma, so dropping the fourth field gives find's line. A tree given
# by hand may differ by design (kova-cli also lists links, devices, FIFOs and sockets; names may
# hold commas or line feeds): then the difference is only reported.
mismatch() {
  if [ -n "$tree" ]; then
    echo "${0##*/}: warning: $* (expected if the tree holds links, devices or such names)" >&2
  else
    die "$*"
  fi
}
files=$(wc -l <"$find_out")
rows=$(wc -l <"$kova_out")
if [ "$rows" -ne "$files" ]; then
  mismatch "kova-cli wrote $rows rows, find found $files files"
elif ! LC_ALL=C cmp -s "$find_out" \
    <(tr -d '\r' <"$kova_out" | awk -F, -v OFS=, '{ print $1, $2, $3, $5, $6 }' | LC_ALL=C sort); then
  mismatch "kova-cli's rows differ from find's"
fi

for ((r = 1; r <= runs; r++)); do
  echo "round $r of $runs" >&2
  run_kova
  run_find_sort
  run_stat_walk
done

kova=$(median "$work_dir/kova.wall")
find_sort=$(median "$work_dir/find_sort.wall")
stat_walk=$(median "$work_dir/stat_walk.wall")
kova_peak=$(median "$work_dir/kova.peak")
ratio_find=$(awk -v a="$kova" -v b="$find_sort" 'BEGIN { printf "%.2f", a / b }')
ratio_walk=$(awk -v a="$kova" -v b="$stat_walk" 'BEGIN { printf "%.2f", a / b }')
per_file=$(awk -v k="$kova_peak" -v n="$files" 'BEGIN { printf "%.0f", k * 1024 / n }')

echo
echo "tree: $tree_dir"
echo "files: $files, warm cache, medians of $runs runs"
printf '  %-10s %16s %16s %12s\n' "" "wall s (min-max)" "user+sys s" "peak KiB"
for name in kova find_sort stat_walk; do
  case $name in kova) label=kova-cli ;; find_sort) label=find+sort ;; *) label="stat walk" ;; esac
  printf '  %-10s %6s (%s) %10s %12s\n' "$label" "$(median "$work_dir/$name.wall")" \
    "$(spread "$work_dir/$name.wall")" "$(median "$work_dir/$name.cpu")" "$(median "$work_dir/$name.peak")"
done
echo "kova-cli / find+sort:  $ratio_find  (target <= 0.5: $(verdict "$ratio_find" 0.5))"
echo "kova-cli / stat walk:  $ratio_walk  (target <= 1.5: $(verdict "$ratio_walk" 1.5))"
echo "kova-cli peak memory per file: $per_file bytes  (target <= 250: $(verdict "$per_file" 250))"
