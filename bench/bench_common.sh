# Shared by the benchmark scripts of this folder (sourced, not run).
# Needs bash 5 (for EPOCHREALTIME) and GNU time at /usr/bin/time (Debian package "time").

bench_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo_dir=$(cd "$bench_dir/.." && pwd)

die() {
  echo "${0##*/}: $*" >&2
  exit 1
}

# The programs under test: --build DIR, or KOVA_CLI / MAKE_BENCH_TREE, or the release build.
find_programs() {
  local build=${1:-$repo_dir/build/release}
  kova_cli=${KOVA_CLI:-$build/cli/kova-cli}
  make_bench_tree=${MAKE_BENCH_TREE:-$build/bench/make_bench_tree}
  [ -x "$kova_cli" ] || die "no kova-cli at $kova_cli (build it: cmake --preset release && cmake --build --preset release)"
  [ -x /usr/bin/time ] || die "GNU time is missing at /usr/bin/time (Debian package 'time')"
  [ -n "${EPOCHREALTIME:-}" ] || die "needs bash 5 or later"
}

# kept_tree_is_current TREE PARAMS: true when TREE was made with PARAMS (its TREE.params file says
# so) and can be used again; otherwise a TREE made by these scripts is removed for a new one, and
# anything else there ends the script.
kept_tree_is_current() {
  local tree=$1 params=$2
  if [ -f "$tree.params" ] && [ "$(cat "$tree.params")" = "$params" ]; then
    echo "reusing the tree at $tree ($params)" >&2
    return 0
  fi
  if [ -e "$tree" ]; then
    # Only a tree these scripts made (it has its params file) is ever removed.
    [ -f "$tree.params" ] || die "$tree exists and was not made by this script"
    rm -f "$tree.params"
    rm -rf "$tree"
  fi
  return 1
}

# prepare_tree KEEP_DIR GENERATOR_ARGS...: sets tree_dir to a freshly made tree. With KEEP_DIR
# the tree lives in KEEP_DIR/tree and is reused while KEEP_DIR/tree.params names the same
# generator arguments; without it the tree goes into a temporary folder removed at exit.
prepare_tree() {
  local keep=$1
  shift
  local params="$*"
  [ -x "$make_bench_tree" ] || die "no make_bench_tree at $make_bench_tree"
  if [ -n "$keep" ]; then
    mkdir -p "$keep" || die "cannot make $keep"
    tree_dir=$(cd "$keep" && pwd)/tree
    kept_tree_is_current "$tree_dir" "$params" && return
  else
    scratch_tree=$(mktemp -d -t kova-bench-tree.XXXXXX)
    tree_dir=$scratch_tree/tree
  fi
  echo "making the tree at $tree_dir ($params)..." >&2
  local started=$EPOCHREALTIME
  "$make_bench_tree" "$@" "$tree_dir" >&2 || die "make_bench_tree failed"
  echo "made in $(seconds_since "$started") s" >&2
  [ -n "$keep" ] && echo "$params" >"$tree_dir.params"
  return 0
}

cleanup() {
  [ -n "${scratch_tree:-}" ] && rm -rf "$scratch_tree"
  [ -n "${work_dir:-}" ] && rm -rf "$work_dir"
  return 0
}
trap cleanup EXIT
trap 'exit 130' INT TERM

seconds_since() {
  awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }'
}

# measure NAME COMMAND...: runs COMMAND once under GNU time; appends its wall seconds to
# $work_dir/NAME.wall, its user + system seconds to NAME.cpu and its peak resident memory in KiB
# (of the largest single process) to NAME.peak. Fails the script when COMMAND fails.
measure() {
  local name=$1
  shift
  local started=$EPOCHREALTIME
  /usr/bin/time -f '%M %U %S' -o "$work_dir/last.time" "$@" || die "$name failed (exit $?): $*"
  seconds_since "$started" >>"$work_dir/$name.wall"
  echo >>"$work_dir/$name.wall"
  # GNU time puts a note before the figures when the command was ended by a signal.
  tail -n 1 "$work_dir/last.time" | awk -v peak="$work_dir/$name.peak" -v cpu="$work_dir/$name.cpu" \
    '{ print $1 >>peak; printf "%.2f\n", $2 + $3 >>cpu }'
}

# median FILE: the median of the numbers in FILE, one a line (the lower middle for an even count).
median() {
  sort -g "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

# paired_ratio A_FILE B_FILE: the median of the round-by-round ratios A/B (line i of each file
# is round i). Programs that take turns in each round meet the same state of the machine, so
# this ratio moves less than that of the two medians when the machine's speed drifts from one
# round to the next.
paired_ratio() {
  paste "$1" "$2" | awk '{ print $1 / $2 }' | sort -g |
    awk '{ v[NR] = $1 } END { printf "%.2f", v[int((NR + 1) / 2)] }'
}

spread() {
  sort -g "$1" | awk '{ v[NR] = $1 } END { printf "%s-%s", v[1], v[NR] }'
}

# verdict VALUE TARGET: "met" when VALUE <= TARGET.
verdict() {
  awk -v v="$1" -v t="$2" 'BEGIN { print (v <= t ? "met" : "MISSED") }'
}
