#!/usr/bin/env bash
# How kova-cli scales with the size of the tree, warm cache: trees of 30,000, 300,000, 1,000,000
# and 3,000,000 files (about 20 files a folder; the largest also holds one folder of 1,000,000
# files), each surveyed RUNS times by
#
#   KOVA_PHASE_TIMES=1 kova-cli -q -f csv -o FILE TREE
#
# whose report on standard error gives the wall time of each phase (walk; order, where the
# folders are put in order and each folder's files sorted unless that was done during the walk;
# write; a phase a run did not have shows as -);
# GNU time gives the peak resident memory. Printed per tree: the medians of the whole run and of
# each phase, the time per file and the peak memory per file. Targets: the time per file of the
# largest tree at most 1.3 times that of the 300,000-file tree, and at most 230 bytes of peak
# memory per file on every tree of 300,000 files or more (the fixed few MiB of the program make
# the figure of a small tree meaningless).
#
# usage: run_scaling_bench.sh [-n RUNS] [--build DIR] [--keep DIR] [--sizes "N N ..."]
#                             [--big-folder N]
#
# --sizes gives the trees' file counts (default "30000 300000 1000000 3000000"); --big-folder the
# files of the one big folder put into the largest tree (default 1000000, 0 for none; it counts
# among that tree's files). The trees are made with make_bench_tree in a temporary folder, or in
# DIR/files-N with --keep DIR, where they stay for the next run. The largest tree is sparse but
# still takes about 1 GiB of folders and inodes: look at `df -h` and `df -i` first. --build
# names the build folder holding cli/kova-cli and bench/make_bench_tree (default build/release);
# KOVA_CLI and MAKE_BENCH_TREE name the programs directly.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/bench_common.sh"

runs=3 build= keep= sizes="30000 300000 1000000 3000000" big=1000000
while [ $# -gt 0 ]; do
  case $1 in
    -n) runs=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    --big-folder) big=$2; shift 2 ;;
    -h|--help) sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) die "unknown argument $1 (see --help)" ;;
  esac
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || die "-n needs a positive whole number"
[[ $big =~ ^[0-9]+$ ]] || die "--big-folder needs a whole number"
for n in $sizes; do [[ $n =~ ^[1-9][0-9]*$ ]] || die "--sizes needs whole numbers"; done
largest=$(printf '%s\n' $sizes | sort -n | tail -n 1)
[ "$big" -lt "$largest" ] || die "the big folder must be smaller than the largest tree"

find_programs "$build"
[ -x "$make_bench_tree" ] || die "no make_bench_tree at $make_bench_tree"
work_dir=$(mktemp -d -t kova-bench-run.XXXXXX)
export TZ=Asia/Tokyo
if [ -z "$keep" ]; then
  scratch_tree=$(mktemp -d -t kova-bench-tree.XXXXXX)
  keep=$scratch_tree
fi
mkdir -p "$keep" || die "cannot make $keep"
keep=$(cd "$keep" && pwd)

# make_tree N: sets tree_dir to the tree of N files, made unless DIR already holds it.
make_tree() {
  local n=$1 spread=$1 extra=0
  if [ "$n" = "$largest" ] && [ "$big" -gt 0 ]; then
    spread=$((n - big))
    extra=$big
  fi
  local folders=$((spread / 20 > 0 ? spread / 20 : 1))
  local params="--files $spread --folders $folders --seed 1; big folder $extra"
  tree_dir=$keep/files-$n
  kept_tree_is_current "$tree_dir" "$params" && return
  echo "making the tree at $tree_dir ($params)..." >&2
  local started=$EPOCHREALTIME
  "$make_bench_tree" --files "$spread" --folders "$folders" --seed 1 "$tree_dir" >&2 ||
    die "make_bench_tree failed"
  if [ "$extra" -gt 0 ]; then
    "$make_bench_tree" --one-folder "$extra" --seed 2 "$tree_dir/big folder" >&2 ||
      die "make_bench_tree failed"
  fi
  echo "made in $(seconds_since "$started") s" >&2
  echo "$params" >"$tree_dir.params"
}

# One timed run: the phase report's figures go to NAME.PHASE files, one line per run.
run_timed() {
  local name=$1 tree=$2
  KOVA_PHASE_TIMES=1 measure "$name" "$kova_cli" -q -f csv -o "$work_dir/out.csv" "$tree" \
    2>"$work_dir/phases.txt"
  local report
  report=$(grep '^phases:' "$work_dir/phases.txt") || die "kova-cli gave no phase report"
  local phase value
  for phase in walk order write; do
    value=$(sed -n "s/.* $phase \([0-9.]*\) s.*/\1/p" <<<"$report")
    echo "${value:--}" >>"$work_dir/$name.$phase"
  done
  sed -n 's/.*; files \([0-9]*\);.*/\1/p' <<<"$report" >"$work_dir/$name.files"
}

declare -A per_file_us
printf '%-9s %8s %7s %7s %7s %7s %9s %9s\n' files "wall s" walk order write "µs/file" \
  "peak KiB" "B/file" >"$work_dir/table"
memory_verdict=met
for n in $sizes; do
  make_tree "$n"
  echo "tree of $n files: warming the cache..." >&2
  run_timed "warm$n" "$tree_dir"
  files=$(cat "$work_dir/warm$n.files")
  for ((r = 1; r <= runs; r++)); do
    echo "tree of $n files: round $r of $runs" >&2
    run_timed "t$n" "$tree_dir"
  done
  wall=$(median "$work_dir/t$n.wall")
  peak=$(median "$work_dir/t$n.peak")
  us=$(awk -v w="$wall" -v f="$files" 'BEGIN { printf "%.2f", w * 1e6 / f }')
  bytes=$(awk -v k="$peak" -v f="$files" 'BEGIN { printf "%.0f", k * 1024 / f }')
  per_file_us[$n]=$us
  if [ "$n" -ge 300000 ] && [ "$(verdict "$bytes" 230)" != met ]; then memory_verdict=MISSED; fi
  printf '%-9s %8s %7s %7s %7s %7s %9s %9s\n' "$files" "$wall" \
    "$(median "$work_dir/t$n.walk")" "$(median "$work_dir/t$n.order")" \
    "$(median "$work_dir/t$n.write")" "$us" "$peak" "$bytes" \
    >>"$work_dir/table"
done

echo
echo "kova-cli, warm cache, medians of $runs runs; phases in seconds; $(nproc) CPUs available"
cat "$work_dir/table"
if [ -n "${per_file_us[300000]:-}" ] && [ "$largest" != 300000 ]; then
  ratio=$(awk -v a="${per_file_us[$largest]}" -v b="${per_file_us[300000]}" 'BEGIN { printf "%.2f", a / b }')
  echo "time per file at $largest / at 300000:  $ratio  (target <= 1.3: $(verdict "$ratio" 1.3))"
fi
echo "peak memory per file, trees of 300000 files or more: target <= 230 bytes: $memory_verdict"
