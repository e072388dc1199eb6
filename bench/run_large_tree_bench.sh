#!/usr/bin/env bash
# kova-cli on trees of millions of files, in memory and within a memory budget: each tree is
# presented by synthetic_fs (a FUSE file system that makes the tree up as it is read, one folder
# of a tenth of the files, the rest in folders of some tens), so 50,000,000 files go through the
# kernel as on a real volume with no inodes or disk behind them. Each run, on a fresh mount:
#
#   KOVA_PHASE_TIMES=1 kova-cli -q -f csv [--memory SIZE --temp-dir DIR] -o FILE MOUNT
#
# Printed per run: the wall time, the time per file, the peak resident memory (GNU time) and
# per file, what kova-cli spilled to its temporary files ("-" when nothing), the peak memory of
# the file system itself and the SHA-256 of the list. The lists of a size surveyed both ways
# must be the same bytes (MATCH).
#
# Targets: the largest tree with the budget at most 1.1 GiB of peak memory and at most 1.5 times
# the time per file of the in-memory run of 3,000,000 files; that run spills nothing.
#
# usage: run_large_tree_bench.sh [--build DIR] [--in-memory N,N,...] [--sizes N,N,...]
#                                [--memory SIZE] [--temp-dir DIR] [--seed S] [--out DIR]
#                                [--server-threads N] [-n RUNS]
#
#   --in-memory  trees surveyed in memory (default 3000000,10000000): with kova-cli's default
#                budget where about 300 bytes a file fit in a quarter of the available memory,
#                else with a budget of three quarters of it; a tree that does not fit there
#                is left out
#   --sizes      trees surveyed with --memory (default 3000000,10000000,50000000)
#   --memory     the budget of those runs (default 1G)
#   --temp-dir   where kova-cli spills (default: a new folder in /var/tmp, on disk on Debian)
#   --out        where the table (results.md), the figures (results.csv) and the plot of peak
#                memory against files (peak_memory.png, when python3 has matplotlib) go
#                (default: large-tree-bench.DATE in the current folder)
#   --server-threads  the threads synthetic_fs serves on (default 16; 4, 8 and 1 measured
#                alike on 1,000,000 files)
#   -n RUNS      runs of each (default 1); the medians are printed
#
# When kova-cli has no --memory, the runs with a budget are left out, with a message. A tree of
# 50,000,000 files takes a quarter of an hour each way on a 15-core machine, most of it in the
# kernel (its cache of the names and inodes met, about a kilobyte a file, fills memory past
# some ten million files and is reclaimed as the survey goes); a quick look: --in-memory
# 300000 --sizes 300000,1000000.
# Needs /dev/fuse, fusermount3 (Debian package fuse3), root (or a user FUSE may serve) and the
# release build's synthetic_fs (libfuse3-dev).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/bench_common.sh"

build= in_memory=3000000,10000000 sizes=3000000,10000000,50000000 budget=1G temp_dir= seed=1
out_dir= server_threads=16 runs=1
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --in-memory) in_memory=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    --memory) budget=$2; shift 2 ;;
    --temp-dir) temp_dir=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --out) out_dir=$2; shift 2 ;;
    --server-threads) server_threads=$2; shift 2 ;;
    -n) runs=$2; shift 2 ;;
    -h|--help) sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) die "unknown argument $1 (see --help)" ;;
  esac
done
for n in ${in_memory//,/ } ${sizes//,/ }; do
  [[ $n =~ ^[1-9][0-9]*$ ]] || die "--in-memory and --sizes need whole numbers, not $n"
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || die "-n needs a positive whole number"
[[ $seed =~ ^[0-9]+$ ]] || die "--seed needs a whole number"
[[ $server_threads =~ ^[1-9][0-9]*$ ]] || die "--server-threads needs a positive whole number"

find_programs "$build"
synthetic_fs=${SYNTHETIC_FS:-$(dirname "$make_bench_tree")/synthetic_fs}
[ -x "$synthetic_fs" ] || die "no synthetic_fs at $synthetic_fs (install libfuse3-dev and build again)"
command -v fusermount3 >/dev/null || die "fusermount3 is missing (Debian package fuse3)"
[ -c /dev/fuse ] || die "no /dev/fuse: FUSE is not available here"

has_budget=0
"$kova_cli" --help | grep -q -- '--memory' && has_budget=1
if [ "$has_budget" = 0 ]; then
  echo "kova-cli has no --memory option: the runs with a budget are left out" >&2
  sizes=
fi

[ -n "$out_dir" ] || out_dir=large-tree-bench.$(date +%Y%m%d-%H%M%S)
mkdir -p "$out_dir" || die "cannot make $out_dir"
out_dir=$(cd "$out_dir" && pwd)
scratch=${TMPDIR:-/var/tmp}
work_dir=$(mktemp -d "$scratch/kova-large-tree.XXXXXX")
if [ -z "$temp_dir" ]; then
  temp_dir=$work_dir/spill
  mkdir "$temp_dir"
fi
[ -d "$temp_dir" ] && [ -w "$temp_dir" ] || die "--temp-dir $temp_dir is not a writable folder"
# The mount point in a folder of its own: a search through the work folder (for the phase
# reports in it) must not descend into fifty million files.
mount_dir=$(mktemp -d "$scratch/kova-synthetic-mount.XXXXXX")
export TZ=Asia/Tokyo

fs_pid=
unmount() {
  if mountpoint -q "$mount_dir" 2>/dev/null; then
    fusermount3 -u "$mount_dir" 2>/dev/null || umount -l "$mount_dir" 2>/dev/null || true
  fi
  if [ -n "$fs_pid" ]; then
    # The server ends once unmounted; one that does not is ended (it is ours: we started it).
    for _ in $(seq 600); do kill -0 "$fs_pid" 2>/dev/null || break; sleep 0.1; done
    kill "$fs_pid" 2>/dev/null || true
    wait "$fs_pid" 2>/dev/null || true
    fs_pid=
  fi
}
# Runs before bench_common's cleanup removes the work folder.
trap 'unmount; rmdir "$mount_dir" 2>/dev/null; cleanup' EXIT

# mount_tree N: a fresh mount of the tree of N files; its server's process is fs_pid.
mount_tree() {
  "$synthetic_fs" --files "$1" --seed "$seed" -f -o max_threads="$server_threads" "$mount_dir" &
  fs_pid=$!
  for _ in $(seq 200); do
    mountpoint -q "$mount_dir" && return
    kill -0 "$fs_pid" 2>/dev/null || { fs_pid=; die "synthetic_fs could not mount (root and /dev/fuse are needed)"; }
    sleep 0.05
  done
  die "synthetic_fs did not come up"
}

# fs_peak_kib: the peak resident memory of the mounted server so far.
fs_peak_kib() {
  awk '/^VmHWM:/ { print $2 }' "/proc/$fs_pid/status" 2>/dev/null || echo -
}

csv=$out_dir/results.csv
echo "files,budget,seconds,peak_kib,us_per_file,spill_runs,spill_bytes,spill_bytes_per_file,fs_peak_kib,sha256" >"$csv"
declare -A sha_of us_of spill_of

# survey N BUDGET_LABEL [KOVA-CLI OPTIONS...]: RUNS runs on fresh mounts; appends the medians
# to the CSV.
survey() {
  local n=$1 label=$2
  shift 2
  local name="r$n-$label" list=$work_dir/list.csv
  local spilled=- spill_bytes=- spill_per_file=- sha= fs_peak
  for ((r = 1; r <= runs; r++)); do
    echo "$n files, budget $label: run $r of $runs..." >&2
    mount_tree "$n"
    # kova-cli's standard error (its phase report) goes to a file, shown when the run fails.
    (KOVA_PHASE_TIMES=1 measure "$name" "$kova_cli" -q -f csv "$@" -o "$list" "$mount_dir") \
      2>"$work_dir/stderr.txt" </dev/null || {
      cat "$work_dir/stderr.txt" >&2
      unmount
      return 1
    }
    fs_peak=$(fs_peak_kib)
    echo "$fs_peak" >>"$work_dir/$name.fs"
    unmount
    local rows this_sha
    rows=$(wc -l <"$list")
    if [ "$rows" -ne "$n" ]; then
      echo "kova-cli listed $rows of $n files (budget $label)" >&2
      return 1
    fi
    this_sha=$(sha256sum "$list" | cut -d' ' -f1)
    rm -f "$list"
    [ -z "$sha" ] || [ "$sha" = "$this_sha" ] || die "two runs of $n files gave different lists"
    sha=$this_sha
    local report
    report=$(grep '^phases:' "$work_dir/stderr.txt" || true)
    if [[ $report =~ spilled\ ([0-9]+)\ runs,\ ([0-9]+)\ bytes\ \(([0-9.]+)\ bytes\ per\ file\) ]]; then
      spilled=${BASH_REMATCH[1]} spill_bytes=${BASH_REMATCH[2]} spill_per_file=${BASH_REMATCH[3]}
    fi
  done
  local wall peak us
  wall=$(median "$work_dir/$name.wall")
  peak=$(median "$work_dir/$name.peak")
  fs_peak=$(sort -g "$work_dir/$name.fs" | tail -n 1)
  us=$(awk -v w="$wall" -v f="$n" 'BEGIN { printf "%.2f", w * 1e6 / f }')
  echo "$n,$label,$wall,$peak,$us,$spilled,$spill_bytes,$spill_per_file,$fs_peak,$sha" >>"$csv"
  sha_of[$n-$label]=$sha
  us_of[$n-$label]=$us
  spill_of[$n-$label]=$spilled
  echo "  $wall s, $us µs a file, peak $peak KiB, spilled ${spilled} runs; fs peak $fs_peak KiB" >&2
}

# The in-memory runs: kova-cli's default budget is a quarter of the memory it may use.
avail_kib=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo)
declare -a memory_sizes=()
for n in $(printf '%s\n' ${in_memory//,/ } | sort -n -u); do
  need_kib=$((n * 300 / 1024))
  if [ "$need_kib" -le $((avail_kib / 4)) ] || [ "$has_budget" = 0 ]; then
    memory_sizes+=("$n:default")
  elif [ "$need_kib" -le $((avail_kib * 3 / 4)) ]; then
    memory_sizes+=("$n:$((avail_kib * 3 / 4 / 1024))M")
  else
    echo "$n files do not fit in memory here (about $((need_kib / 1024)) MiB of" \
      "$((avail_kib / 1024)) MiB available): left out of the in-memory runs" >&2
  fi
done
# Smallest first, so that the figures of the quick runs are in before the long ones start; of
# one size the run with the budget first, since the one in memory may take most of the machine.
plan=()
for entry in "${memory_sizes[@]}"; do plan+=("${entry%%:*} m $entry"); done
for n in ${sizes//,/ }; do plan+=("$n b $n:$budget"); done
failed=()
while read -r _ kind entry; do
  n=${entry%%:*} label=${entry#*:}
  if [ "$kind" = b ]; then
    survey "$n" "$label" --memory "$budget" --temp-dir "$temp_dir"
  elif [ "$label" = default ]; then
    survey "$n" default
  else
    survey "$n" "$label" --memory "$label"
  fi || failed+=("$n files, budget $label")
done < <(printf '%s\n' "${plan[@]}" | sort -k1,1n -k2,2 -s)

# ---- The table, the checks and the plot ------------------------------------------------------

table=$out_dir/results.md
{
  echo "kova-cli -q -f csv on synthetic_fs (seed $seed, $server_threads server threads), a fresh" \
    "mount for each run at $mount_dir (the lists begin with that path: their SHA-256 compare" \
    "within one run of this script), $runs run(s) each (medians)${sizes:+; --temp-dir $temp_dir}"
  echo
  echo "| files | budget | wall s | µs/file | peak MiB | peak B/file | spilled runs | spill B/file | fs peak MiB | SHA-256 |"
  echo "|---:|---|---:|---:|---:|---:|---:|---:|---:|---|"
  tail -n +2 "$csv" | while IFS=, read -r n label wall peak us runs_ bytes per_file fs sha; do
    awk -v n="$n" -v l="$label" -v w="$wall" -v p="$peak" -v u="$us" -v r="$runs_" \
      -v b="$per_file" -v f="$fs" -v s="$sha" 'BEGIN {
        printf "| %d | %s | %.1f | %.2f | %.0f | %.0f | %s | %s | %s | %s |\n", n, l, w, u,
          p / 1024, p * 1024 / n, r, b, (f == "-" ? "-" : sprintf("%.1f", f / 1024)),
          substr(s, 1, 16)
      }'
  done
  echo
  for f in "${failed[@]}"; do echo "- FAILED: $f (see above)"; done
  checked=0
  for entry in "${memory_sizes[@]}"; do
    n=${entry%%:*} label=${entry#*:}
    [ -n "${sha_of[$n-$budget]:-}" ] && [ -n "${sha_of[$n-$label]:-}" ] || continue
    same=DIFFER
    [ "${sha_of[$n-$label]}" = "${sha_of[$n-$budget]}" ] && same=MATCH
    note=
    [ "${spill_of[$n-$label]}" != - ] && note=" (but the in-memory run spilled)"
    [ "${spill_of[$n-$budget]}" = - ] && note="$note (the run with --memory $budget spilled nothing)"
    echo "- byte identity at $n files, in memory against --memory $budget: $same$note"
    checked=$n
  done
  [ "$checked" -ge 5000000 ] || [ "$has_budget" = 0 ] ||
    echo "- no tree of 5,000,000 files or more was surveyed both ways"
  if [ -n "${us_of[3000000-default]:-}" ]; then
    if [ "${spill_of[3000000-default]}" = - ]; then v=met; else v=MISSED; fi
    echo "- 3,000,000 files with the default budget spill nothing: $v"
  fi
  largest=$(printf '%s\n' ${sizes//,/ } | sort -n | tail -n 1)
  if [ -n "$largest" ] && [ -n "${us_of[$largest-$budget]:-}" ]; then
    peak=$(awk -F, -v n="$largest" -v l="$budget" '$1 == n && $2 == l { print $4 }' "$csv")
    echo "- $largest files with --memory $budget: peak $((peak / 1024)) MiB (target <= 1126 MiB:" \
      "$(verdict "$peak" 1153434))"
    if [ -n "${us_of[3000000-default]:-}" ]; then
      ratio=$(awk -v a="${us_of[$largest-$budget]}" -v b="${us_of[3000000-default]}" \
        'BEGIN { printf "%.2f", a / b }')
      echo "- $largest files with --memory $budget: ${us_of[$largest-$budget]} µs a file," \
        "$ratio times that of 3,000,000 in memory (target <= 1.5: $(verdict "$ratio" 1.5))"
    fi
  fi
} >"$table"
cat "$table"

python=${PYTHON:-/usr/bin/python3}
[ -x "$python" ] || python=python3
if "$python" -c 'import matplotlib' 2>/dev/null; then
  "$python" - "$csv" "$out_dir/peak_memory.png" "$budget" <<'EOF'
import csv, sys
import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt

rows = list(csv.DictReader(open(sys.argv[1])))
budget = sys.argv[3]
fig, ax = plt.subplots(figsize=(7, 4.5))
# The labels of the runs in memory go below their points, those with the budget above.
for name, pick, dy in (("in memory", lambda r: r["budget"] != budget, -14),
                       ("--memory " + budget, lambda r: r["budget"] == budget, 6)):
    points = sorted((int(r["files"]), int(r["peak_kib"]) / 2**20) for r in rows if pick(r))
    if points:
        xs = [p[0] / 1e6 for p in points]
        ys = [p[1] for p in points]
        ax.plot(xs, ys, marker="o", label=name)
        for x, y in zip(xs, ys):
            ax.annotate(f"{y:.2f}", (x, y), textcoords="offset points", xytext=(4, dy), fontsize=8)
ax.axhline(1.1, color="grey", linestyle="--", linewidth=1, label="1.1 GiB, the target with 1G")
ax.set_xlabel("files (millions)")
ax.set_ylabel("peak resident memory of kova-cli (GiB)")
ax.set_title("kova-cli: peak memory against files")
ax.set_xlim(left=0)
ax.set_ylim(bottom=0)
ax.grid(True, alpha=0.3)
ax.legend()
fig.tight_layout()
fig.savefig(sys.argv[2], dpi=110)
EOF
  echo "plot: $out_dir/peak_memory.png"
else
  echo "no matplotlib for $python: no plot" >&2
fi
echo "table: $table, figures: $csv"
