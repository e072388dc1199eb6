#!/usr/bin/env bash
# Times a full survey by kova-cli against yardsticks on the same tree, warm cache:
#
#   kova-cli     kova-cli -q -f csv -o FILE TREE
#   kova-cli >   kova-cli -q -f csv TREE > FILE   (-o flushes the file to the disk before it
#                names it, which the yardsticks do not: this run compares like with like)
#   find+sort    find TREE -type f -printf '%h,%f,%s,%TY/%Tm/%Td,%TH:%TM:%.2TS\n' | LC_ALL=C sort > FILE
#   find walk    find TREE -printf '%s\n' > /dev/null        (reads and stats every entry)
#   walk 1       stat_walk -j 1 TREE   (the plain getdents64 + fstatat walk: one thread)
#   walk W       stat_walk -j W TREE   (the same with as many threads as kova-cli's workers)
#   and under `taskset -c 0` kova-cli against walk 1, under `taskset -c 0-1` against walk 2.
#
# All run with TZ=Asia/Tokyo: with TZ unset glibc re-reads the zone file for every time it
# converts, which would measure that and not the walk. They take turns, RUNS rounds after one
# warm-up round, and the medians are compared (the ratios to the walks also round by round,
# "paired"). Targets:
#   kova-cli at most 0.5 of find+sort and 1.5 of the find walk;
#   kova-cli at most 2.0 of walk W and 0.45 of walk 1 (on a machine of 8 or more CPUs);
#   under taskset -c 0 at most 1.25 of walk 1, under taskset -c 0-1 at most 1.4 of walk 2
#   (these against walks, which write nothing, with kova-cli writing to standard output; the
#   figures of -o are printed beside them);
#   at most 250 bytes of peak memory per file (peak resident memory over the number of files:
#   the program's fixed few MiB are included, so the figure means something on large trees).
# W is the CPUs this script may use (nproc: the affinity mask), at most 8, as kova-cli counts
# its workers; the CPUs and W are printed with the figures.
#
# usage: run_survey_bench.sh [-n RUNS] [--build DIR] [--keep DIR] [--files N] [--folders N]
#                            [--seed N] [--no-taskset] [TREE]
#
# Without TREE a tree is made with make_bench_tree (300,000 files in 15,000 folders by
# default) in a temporary folder, or in DIR/tree with --keep DIR, where it stays for the next
# run. --build names the build folder holding cli/kova-cli, bench/make_bench_tree and
# bench/stat_walk (default build/release); KOVA_CLI, MAKE_BENCH_TREE and STAT_WALK name the
# programs directly. --no-taskset leaves out the runs on one and two CPUs.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/bench_common.sh"

runs=5 build= keep= tree= pinned=1
gen_args=()
while [ $# -gt 0 ]; do
  case $1 in
    -n) runs=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    --files|--folders|--seed) gen_args+=("$1" "$2"); shift 2 ;;
    --no-taskset) pinned=0; shift ;;
    -h|--help) sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    -*) die "unknown option $1 (see --help)" ;;
    *) [ -z "$tree" ] || die "give one TREE"; tree=$1; shift ;;
  esac
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || die "-n needs a positive whole number"

find_programs "$build"
stat_walk=${STAT_WALK:-$(dirname "$make_bench_tree")/stat_walk}
[ -x "$stat_walk" ] || die "no stat_walk at $stat_walk"
cpus=$(nproc)
workers=$((cpus < 8 ? cpus : 8))
if [ "$pinned" = 1 ] && ! command -v taskset >/dev/null; then
  echo "${0##*/}: no taskset (util-linux): the runs on one and two CPUs are left out" >&2
  pinned=0
fi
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
kova_stdout=$work_dir/kova-stdout.csv
# Every run writes a new file: the last round's output is removed first, outside the timing. A
# redirection truncates an existing file before the program starts, and freeing the last run's
# 37 MB of cached pages took 5 to 35 ms, which is no part of the run measured.
run_kova() { rm -f "$kova_out"; measure kova "$kova_cli" -q -f csv -o "$kova_out" "$tree_dir"; }
run_kova_stdout() {
  rm -f "$kova_stdout"
  measure kova_stdout bash -c 'exec "$1" -q -f csv "$2" > "$3"' _ "$kova_cli" "$tree_dir" "$kova_stdout"
}
run_find_sort() {
  rm -f "$find_out"
  measure find_sort bash -c 'find "$1" -type f -printf "%h,%f,%s,%TY/%Tm/%Td,%TH:%TM:%.2TS\n" | LC_ALL=C sort > "$2"' \
    _ "$tree_dir" "$find_out"
}
run_stat_walk() { measure stat_walk find "$tree_dir" -printf '%s\n' >/dev/null; }
run_walk1() { measure walk1 "$stat_walk" -j 1 "$tree_dir" >/dev/null; }
run_walkw() { measure walkw "$stat_walk" -j "$workers" "$tree_dir" >/dev/null; }
run_pinned() {
  rm -f "$kova_stdout"
  measure kova_c0 taskset -c 0 bash -c 'exec "$1" -q -f csv "$2" > "$3"' _ "$kova_cli" "$tree_dir" "$kova_stdout"
  measure walk1_c0 taskset -c 0 "$stat_walk" -j 1 "$tree_dir" >/dev/null
  rm -f "$kova_stdout"
  measure kova_c01 taskset -c 0-1 bash -c 'exec "$1" -q -f csv "$2" > "$3"' _ "$kova_cli" "$tree_dir" "$kova_stdout"
  measure walk2_c01 taskset -c 0-1 "$stat_walk" -j 2 "$tree_dir" >/dev/null
}

echo "warming the cache..." >&2
run_stat_walk
run_kova
run_find_sort
run_walk1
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
  run_kova_stdout
  run_find_sort
  run_stat_walk
  run_walk1
  run_walkw
  [ "$pinned" = 1 ] && run_pinned
done

kova_o=$(median "$work_dir/kova.wall")
kova=$(median "$work_dir/kova_stdout.wall")
find_sort=$(median "$work_dir/find_sort.wall")
stat_walk=$(median "$work_dir/stat_walk.wall")
walk1=$(median "$work_dir/walk1.wall")
walkw=$(median "$work_dir/walkw.wall")
kova_peak=$(median "$work_dir/kova.peak")
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
per_file=$(awk -v k="$kova_peak" -v n="$files" 'BEGIN { printf "%.0f", k * 1024 / n }')

echo
echo "tree: $tree_dir"
echo "files: $files, warm cache, medians of $runs runs; $cpus CPUs usable, kova-cli's workers: $workers"
printf '  %-22s %16s %12s %12s\n' "" "wall s (min-max)" "user+sys s" "peak KiB"
names=(kova kova_stdout find_sort stat_walk walk1 walkw)
[ "$pinned" = 1 ] && names+=(kova_c0 walk1_c0 kova_c01 walk2_c01)
for name in "${names[@]}"; do
  case $name in
    kova) label="kova-cli -o" ;;
    kova_stdout) label="kova-cli > file" ;;
    find_sort) label=find+sort ;;
    stat_walk) label="find walk" ;;
    walk1) label="walk 1 thread" ;;
    walkw) label="walk $workers threads" ;;
    kova_c0) label="kova-cli >, taskset 0" ;;
    walk1_c0) label="walk 1, taskset 0" ;;
    kova_c01) label="kova-cli >, taskset 0-1" ;;
    walk2_c01) label="walk 2, taskset 0-1" ;;
  esac
  printf '  %-22s %6s (%s) %10s %12s\n' "$label" "$(median "$work_dir/$name.wall")" \
    "$(spread "$work_dir/$name.wall")" "$(median "$work_dir/$name.cpu")" "$(median "$work_dir/$name.peak")"
done
r=$(ratio "$kova" "$find_sort"); echo "kova-cli / find+sort:        $r  (target <= 0.5: $(verdict "$r" 0.5))"
r=$(ratio "$kova" "$stat_walk"); echo "kova-cli / find walk:        $r  (target <= 1.5: $(verdict "$r" 1.5))"
# Each ratio of the walks is also given as the median of the rounds' own ratios ("paired"; see
# paired_ratio), with its verdict: on a machine whose speed drifts the two may differ.
paired() {
  local p
  p=$(paired_ratio "$work_dir/$1.wall" "$work_dir/$2.wall")
  echo "paired $p: $(verdict "$p" "$3")"
}
# against LABEL A B TARGET [EXTRA]: the ratio of the medians of A and B, and the paired one.
against() {
  local r
  r=$(ratio "$(median "$work_dir/$2.wall")" "$(median "$work_dir/$3.wall")")
  echo "$1 $r  (target <= $4: $(verdict "$r" "$4"); $(paired "$2" "$3" "$4")${5:-})"
}
against "kova-cli > / walk $workers threads: " kova_stdout walkw 2.0 \
  "; with -o $(ratio "$kova_o" "$walkw")"
against "kova-cli > / walk 1 thread: " kova_stdout walk1 0.45 "; with -o $(ratio "$kova_o" "$walk1")"
if [ "$pinned" = 1 ]; then
  against "taskset -c 0:   kova-cli / walk 1:  " kova_c0 walk1_c0 1.25
  against "taskset -c 0-1: kova-cli / walk 2:  " kova_c01 walk2_c01 1.4
fi
echo "kova-cli peak memory per file: $per_file bytes  (target <= 250: $(verdict "$per_file" 250))"
