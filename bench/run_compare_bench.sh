#!/usr/bin/env bash
# Times kova-cli --compare, warm cache, in one run:
#
#   lists    two UTF-8 CSV lists of ROWS rows each (compare_bench make: 1 % of the rows changed,
#            0.5 % removed and as many added), for 300,000 and 3,000,000 rows:
#              read     compare_bench read OLD NEW     both lists read once with the list reader
#              compare  kova-cli --compare OLD --with NEW -o FILE
#            target: compare at most 1.5 times read; peak memory at 3,000,000 rows about that
#            at 300,000 (it must not grow with the rows)
#   survey   the 300,000-file tree of make_bench_tree, its list written once by kova-cli:
#              survey   kova-cli -q -o FILE TREE
#              both     kova-cli -q --compare LIST TREE -o FILE
#            target: both at most 1.3 times survey
#
# All run with TZ=Asia/Tokyo. They take turns, RUNS rounds after one warm-up round; medians of
# the wall times (and of the ratios round by round, "paired") and of the peak memory, from
# GNU time, are printed.
#
# usage: run_compare_bench.sh [-n RUNS] [--build DIR] [--keep DIR]
#
# The lists and the tree go to a temporary folder, or to DIR with --keep DIR, where they stay
# for the next run. --build names the build folder (default build/release).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/bench_common.sh"

runs=5 build= keep=
while [ $# -gt 0 ]; do
  case $1 in
    -n) runs=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    -h|--help) sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) die "unknown argument $1 (see --help)" ;;
  esac
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || die "-n needs a positive whole number"
find_programs "$build"
compare_bench=$(dirname "$make_bench_tree")/compare_bench
[ -x "$compare_bench" ] || die "no compare_bench at $compare_bench"
export TZ=Asia/Tokyo

if [ -n "$keep" ]; then
  work=$keep
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi

# One timed run: wall seconds and peak KiB of COMMAND, as "SECONDS KIB".
timed() {
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>&1 || true
  tail -n 1 "$work/time"  # after "Command exited with non-zero status", when it was
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# pair NAME_A NAME_B -- A... -- B...: RUNS rounds of A then B after one of each not counted.
pair() {
  local name_a=$1 name_b=$2
  shift 2
  local a=() b=()
  shift  # --
  while [ "$1" != -- ]; do a+=("$1"); shift; done
  shift
  b=("$@")
  "${a[@]}" >/dev/null 2>&1 || true
  "${b[@]}" >/dev/null 2>&1 || true
  : >"$work/a" ; : >"$work/b"; : >"$work/r"
  for ((i = 0; i < runs; i++)); do
    read -r ta ma < <(timed "${a[@]}")
    read -r tb mb < <(timed "${b[@]}")
    echo "$ta $ma" >>"$work/a"
    echo "$tb $mb" >>"$work/b"
    awk -v x="$ta" -v y="$tb" 'BEGIN { printf "%.3f\n", (y > 0 ? x / y : 0) }' >>"$work/r"
  done
  printf '  %-8s %6.2f s  %7.1f MiB\n' "$name_a" "$(cut -d' ' -f1 "$work/a" | median)" \
    "$(cut -d' ' -f2 "$work/a" | median | awk '{ print $1 / 1024 }')"
  printf '  %-8s %6.2f s  %7.1f MiB\n' "$name_b" "$(cut -d' ' -f1 "$work/b" | median)" \
    "$(cut -d' ' -f2 "$work/b" | median | awk '{ print $1 / 1024 }')"
  printf '  %s / %s: %s (median of the paired ratios)\n' "$name_a" "$name_b" "$(median <"$work/r")"
}

for rows in 300000 3000000; do
  dir=$work/lists-$rows
  if [ ! -f "$dir/new.csv" ]; then
    mkdir -p "$dir"
    "$compare_bench" make "$rows" "$dir" >/dev/null
  fi
  echo "two lists of $rows rows (target: compare at most 1.5 x read, memory flat):"
  pair compare read -- "$kova_cli" --compare "$dir/old.csv" --with "$dir/new.csv" -o "$work/diff.csv" \
    -- "$compare_bench" read "$dir/old.csv" "$dir/new.csv"
done

tree=$work/tree
if [ ! -d "$tree" ]; then
  "$make_bench_tree" "$tree" >/dev/null
fi
"$kova_cli" -q -o "$work/tree-list.csv" "$tree"
echo "survey of $(wc -l <"$work/tree-list.csv") files (target: both at most 1.3 x survey):"
pair both survey -- "$kova_cli" -q --compare "$work/tree-list.csv" "$tree" -o "$work/diff.csv" \
  -- "$kova_cli" -q -o "$work/survey.csv" "$tree"
