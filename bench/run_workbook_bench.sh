#!/usr/bin/env bash
# Times kova-cli's workbook against its spreadsheet CSV on the same trees, warm cache:
#
#   sheet   kova-cli -q -H -f sheet -o FILE TREE
#   xlsx    kova-cli -q -H -f xlsx  -o FILE TREE
#
# on a tree of 300,000 files and one of 1,000,000 (make_bench_tree), taking turns, RUNS rounds
# after one warm-up round. Targets:
#   xlsx at most 1.0 s on 300,000 files and 3.5 s on 1,000,000;
#   xlsx at most 1.5 times sheet (the median of the rounds' own ratios, "paired");
#   the peak memory of xlsx at most 1.1 times that of sheet.
# KOVA_PHASE_TIMES=1 is set on one more run of each, after the rounds: its lines show how much of
# the time the writing takes (survey, order, write).
#
# usage: run_workbook_bench.sh [-n RUNS] [--build DIR] [--keep DIR]
#
# The trees go into a temporary folder, or into DIR with --keep DIR, where they stay for the next
# run. --build names the build folder (default build/release); KOVA_CLI and MAKE_BENCH_TREE name
# the programs directly. TMPDIR is where the workbook is built.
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
work_dir=$(mktemp -d -t kova-bench-run.XXXXXX)
export TZ=Asia/Tokyo XDG_CONFIG_HOME=$work_dir  # the default headings

bench_tree() {  # LABEL FILES FOLDERS
  local label=$1 files=$2 folders=$3 sub_keep=
  [ -n "$keep" ] && sub_keep=$keep/$label
  prepare_tree "$sub_keep" --files "$files" --folders "$folders"
  local tree=$tree_dir
  # A second tree replaces the first's temporary folder: remember each to remove it.
  [ -n "${scratch_tree:-}" ] && scratches+=("$scratch_tree") && scratch_tree=

  local sheet_out=$work_dir/list.csv xlsx_out=$work_dir/list.xlsx
  run_sheet() { rm -f "$sheet_out"; measure "$label.sheet" "$kova_cli" -q -H -f sheet -o "$sheet_out" "$tree"; }
  run_xlsx() { rm -f "$xlsx_out"; measure "$label.xlsx" "$kova_cli" -q -H -f xlsx -o "$xlsx_out" "$tree"; }
  echo "warming the cache ($label)..." >&2
  run_sheet
  run_xlsx
  rm -f "$work_dir/$label".*
  for ((r = 1; r <= runs; r++)); do
    echo "$label: round $r of $runs" >&2
    run_sheet
    run_xlsx
  done
  # The workbook holds the heading row and one row per line of the CSV (its first is the heading).
  local lines rows
  lines=$(($(wc -l <"$sheet_out")))
  rows=$(python3 -c 'import re, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
print(sum(len(re.findall(rb"<row ", z.read(n))) for n in z.namelist() if n.startswith("xl/worksheets/")))' "$xlsx_out")
  [ "$rows" -eq "$lines" ] || die "$label: the workbook holds $rows rows, the CSV $lines lines"

  local sheet xlsx ratio peak_ratio target
  sheet=$(median "$work_dir/$label.sheet.wall")
  xlsx=$(median "$work_dir/$label.xlsx.wall")
  ratio=$(paired_ratio "$work_dir/$label.xlsx.wall" "$work_dir/$label.sheet.wall")
  peak_ratio=$(paired_ratio "$work_dir/$label.xlsx.peak" "$work_dir/$label.sheet.peak")
  target=$([ "$files" -ge 1000000 ] && echo 3.5 || echo 1.0)
  {
    echo
    echo "$label: $files files, $((lines - 1)) rows, warm cache, medians of $runs runs"
    printf '  %-8s %16s %12s %12s %12s\n' "" "wall s (min-max)" "user+sys s" "peak KiB" "bytes"
    printf '  %-8s %6s (%s) %10s %12s %12s\n' sheet "$sheet" "$(spread "$work_dir/$label.sheet.wall")" \
      "$(median "$work_dir/$label.sheet.cpu")" "$(median "$work_dir/$label.sheet.peak")" "$(stat -c %s "$sheet_out")"
    printf '  %-8s %6s (%s) %10s %12s %12s\n' xlsx "$xlsx" "$(spread "$work_dir/$label.xlsx.wall")" \
      "$(median "$work_dir/$label.xlsx.cpu")" "$(median "$work_dir/$label.xlsx.peak")" "$(stat -c %s "$xlsx_out")"
    echo "  xlsx wall:            $xlsx s  (target <= $target s: $(verdict "$xlsx" "$target"))"
    echo "  xlsx / sheet, paired: $ratio  (target <= 1.5: $(verdict "$ratio" 1.5))"
    echo "  peak xlsx / sheet:    $peak_ratio  (target <= 1.1: $(verdict "$peak_ratio" 1.1))"
    echo "  phases of one run each:"
    KOVA_PHASE_TIMES=1 "$kova_cli" -q -H -f sheet -o "$sheet_out" "$tree" 2>&1 | sed 's/^/    sheet: /'
    KOVA_PHASE_TIMES=1 "$kova_cli" -q -H -f xlsx -o "$xlsx_out" "$tree" 2>&1 | sed 's/^/    xlsx:  /'
  } >>"$work_dir/report"
}

scratches=()
trap 'cleanup; for s in "${scratches[@]}"; do rm -rf "$s"; done' EXIT
bench_tree 300k 300000 15000
bench_tree 1m 1000000 50000
cat "$work_dir/report"
