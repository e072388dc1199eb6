#!/usr/bin/env bash
# Times kova-cli against find+sort and the plain stat walk on a slow file system: slow_fs, a FUSE
# pass-through that answers each metadata request (lookup, attributes, folder open and read)
# after a delay, as a file server across a network would. There what counts is how many
# requests are outstanding at once, not how many CPUs there are.
#
# The server serves requests on up to 256 threads (--server-threads), lookups of different names
# in one folder at once, as a file server does; the kernel keeps attributes and names as an NFS
# client does by default (3 s for files, 30 s for folders; --cache none keeps nothing). For
# kova-cli the script also prints how many requests were in flight: the mean over the run and the
# peak.
#
#   kova-cli        kova-cli -q -f csv -o FILE MOUNT
#   find+sort       find MOUNT -type f -printf '%h,%f,%s,%TY/%Tm/%Td,%TH:%TM:%.2TS\n' | LC_ALL=C sort > FILE
#   walk 1 thread   stat_walk -j 1 MOUNT
#   walk 8 threads  stat_walk -j 8 MOUNT
#   walk 64 threads stat_walk -j 64 MOUNT
#
# --lookups serial mounts a share whose kernel sends a folder's lookups one after the other (FUSE
# without parallel directory operations, as sshfs and FUSE SMB mounts run with libfuse before
# 3.16): there only more folders in flight help, and the largest folder's lookups one after
# another are the floor.
#
# Each command runs once per delay on a fresh mount (nothing cached by the kernel from the run
# before). Targets at 2 ms: kova-cli at most 4 s (at most 3.5 s with --lookups serial), and at
# least 35 times faster than find+sort.
#
# usage: run_slow_fs_bench.sh [--build DIR] [--keep DIR] [--delays "0 0.5 2"] [--files N]
#                             [--folders N] [--server-threads N] [--cache nfs|none]
#                             [--lookups parallel|serial] [--no-slow-yardsticks]
#
# The tree (30,000 files in 1,500 folders by default) is made with make_bench_tree, in a
# temporary folder or in DIR/tree with --keep DIR. Mounting needs /dev/fuse and root (or a
# user FUSE may serve); fusermount3 comes with Debian's fuse3 package, slow_fs with the build
# (it needs libfuse3-dev). --no-slow-yardsticks leaves out find+sort and the one-thread walk at
# delays of 1 ms and more, which take minutes there.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/bench_common.sh"

build= keep= delays="0 0.5 2" slow_yardsticks=1 server_threads=256 cache=nfs lookups=parallel
gen_args=(--files 30000 --folders 1500)
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    --delays) delays=$2; shift 2 ;;
    --files|--folders) gen_args+=("$1" "$2"); shift 2 ;;
    --server-threads) server_threads=$2; shift 2 ;;
    --cache) cache=$2; shift 2 ;;
    --lookups) lookups=$2; shift 2 ;;
    --no-slow-yardsticks) slow_yardsticks=0; shift ;;
    -h|--help) sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) die "unknown argument $1 (see --help)" ;;
  esac
done

find_programs "$build"
bin_dir=$(dirname "$make_bench_tree")
slow_fs=${SLOW_FS:-$bin_dir/slow_fs}
stat_walk=${STAT_WALK:-$bin_dir/stat_walk}
[ -x "$slow_fs" ] || die "no slow_fs at $slow_fs (install libfuse3-dev and build again)"
[ -x "$stat_walk" ] || die "no stat_walk at $stat_walk"
command -v fusermount3 >/dev/null || die "fusermount3 is missing (Debian package fuse3)"
[ -c /dev/fuse ] || die "no /dev/fuse: FUSE is not available here"

prepare_tree "$keep" "${gen_args[@]}"
work_dir=$(mktemp -d -t kova-slowfs.XXXXXX)
mount_dir=$work_dir/mnt
mkdir "$mount_dir"
export TZ=Asia/Tokyo

unmount() {
  if mountpoint -q "$mount_dir" 2>/dev/null; then
    fusermount3 -u "$mount_dir" 2>/dev/null || umount -l "$mount_dir" 2>/dev/null || true
  fi
}
# Runs before bench_common's cleanup removes the work folder.
trap 'unmount; cleanup' EXIT

# mount_slow DELAY [SLOW_FS OPTIONS...]
mount_slow() {
  local delay=$1
  shift
  "$slow_fs" --source "$tree_dir" --delay "$delay" --cache "$cache" --lookups "$lookups" "$@" \
    -o max_threads="$server_threads" "$mount_dir" ||
    die "slow_fs could not mount (root and /dev/fuse are needed)"
  for _ in $(seq 100); do mountpoint -q "$mount_dir" && return; sleep 0.05; done
  die "slow_fs did not come up"
}

# timed NAME DELAY COMMAND...: one run on a fresh mount; prints the wall seconds. The server's
# count of requests in flight goes to $work_dir/NAME.stats.
timed() {
  local name=$1 delay=$2
  shift 2
  mount_slow "$delay" --stats "$work_dir/$name.stats"
  local started=$EPOCHREALTIME
  "$@" || { unmount; die "$name failed at $delay ms"; }
  local took
  took=$(seconds_since "$started")
  unmount
  echo "$took"
}

kova_out=$work_dir/kova.csv
find_out=$work_dir/find.csv
run_kova() { "$kova_cli" -q -f csv -o "$kova_out" "$mount_dir"; }
run_find_sort() {
  find "$mount_dir" -type f -printf '%h,%f,%s,%TY/%Tm/%Td,%TH:%TM:%.2TS\n' | LC_ALL=C sort >"$find_out"
}
run_walk1() { "$stat_walk" -j 1 "$mount_dir" >/dev/null; }
run_walk8() { "$stat_walk" -j 8 "$mount_dir" >/dev/null; }
run_walk64() { "$stat_walk" -j 64 "$mount_dir" >/dev/null; }

# in_flight NAME: the mean and the peak of the requests in flight during NAME's run (written by
# slow_fs at unmount, which may come a moment after fusermount3 returns).
in_flight() {
  local file=$work_dir/$1.stats
  for _ in $(seq 50); do [ -s "$file" ] && break; sleep 0.05; done
  # From the first request to the last step with one in flight (the mount outlives the run).
  awk '/^[0-9]/ { mean[n++] = $2; if ($2 > 0) last = n; if ($3 > peak) peak = $3 }
       END { for (i = 0; i < last; i++) sum += mean[i]
             printf "%.0f/%d", last ? sum / last : 0, peak }' "$file" 2>/dev/null || echo -
}

files=$(find "$tree_dir" -type f | wc -l)
folders=$(find "$tree_dir" -type d | wc -l)
results=()
for d in $delays; do
  echo "delay $d ms..." >&2
  kova=$(timed kova "$d" run_kova)
  rows=$(wc -l <"$kova_out")
  [ "$rows" -eq "$files" ] || die "kova-cli listed $rows of $files files at $d ms"
  flight=$(in_flight kova)
  walk8=$(timed walk8 "$d" run_walk8)
  walk64=$(timed walk64 "$d" run_walk64)
  slow=$(awk -v d="$d" 'BEGIN { print (d >= 1) }')
  if [ "$slow_yardsticks" = 1 ] || [ "$slow" = 0 ]; then
    find_sort=$(timed find_sort "$d" run_find_sort)
    walk1=$(timed walk1 "$d" run_walk1)
  else
    find_sort=- walk1=-
  fi
  results+=("$d $kova $flight $find_sort $walk1 $walk8 $walk64")
done

echo
echo "tree: $files files in $folders folders, behind slow_fs ($server_threads server threads," \
  "cache $cache, $lookups lookups); one run each on a fresh mount"
printf '  %-8s %10s %12s %11s %12s %12s %13s %14s\n' "delay ms" "kova-cli s" "in flight" \
  "find+sort s" "walk 1 thr s" "walk 8 thr s" "walk 64 thr s" "find+sort/kova"
for line in "${results[@]}"; do
  read -r d kova flight find_sort walk1 walk8 walk64 <<<"$line"
  speedup=-
  [ "$find_sort" != - ] && speedup=$(awk -v f="$find_sort" -v k="$kova" 'BEGIN { printf "%.1f", f / k }')
  printf '  %-8s %10s %12s %11s %12s %12s %13s %14s\n' "$d" "$kova" "$flight" "$find_sort" \
    "$walk1" "$walk8" "$walk64" "$speedup"
done
echo "  (in flight: kova-cli's requests waiting at the server at once, mean over the run/peak)"
for line in "${results[@]}"; do
  read -r d kova _ find_sort _ _ _ <<<"$line"
  [ "$d" = 2 ] || continue
  limit=4
  [ "$lookups" = serial ] && limit=3.5
  echo "at 2 ms: kova-cli $kova s  (target <= $limit s: $(verdict "$kova" "$limit"))"
  if [ "$find_sort" != - ]; then
    speedup=$(awk -v f="$find_sort" -v k="$kova" 'BEGIN { printf "%.1f", f / k }')
    echo "at 2 ms: find+sort / kova-cli $speedup  (target >= 35: $(awk -v s="$speedup" 'BEGIN { print (s >= 35 ? "met" : "MISSED") }'))"
  fi
done
