#!/usr/bin/env bash
# What a real spreadsheet program reads from the window's exports: the window's own commands
# (run offscreen) export a folder of awkward names in each file type of the CSV command (the
# workbook among them) and copy it to the clipboard; LibreOffice Calc, headless, opens each (the
# CSV files with explicit import options) and saves it as .xlsx; the cells are read back and
# shown row by row: columns, texts, numbers, dates, formulas.
#
# Not part of the test run: it installs LibreOffice Calc (libreoffice-calc-nogui, several hundred
# MB) when soffice is missing, and each conversion starts Calc anew.
#
# Usage: bash scripts/check-spreadsheet.sh [--keep DIR]
#   --keep DIR  leave the exports and the converted sheets in DIR
# Exit status 1 when the spreadsheet CSV, the workbook or the clipboard's table is read otherwise
# than designed: a row without six columns, a formula, a name not read back.
set -euo pipefail

cd "$(dirname "$0")/.."
keep=""
if [ "${1:-}" = "--keep" ]; then
  keep="${2:?--keep needs a folder}"
fi

if ! command -v soffice >/dev/null 2>&1; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing LibreOffice Calc (libreoffice-calc-nogui)" >&2
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends libreoffice-calc-nogui
fi

if [ ! -f build/release/CMakeCache.txt ]; then
  cmake --preset release >/dev/null
fi
cmake --build --preset release -j 6 --target kova_export_samples >/dev/null

if [ -n "$keep" ]; then
  mkdir -p "$keep"
  work="$(cd "$keep" && pwd)"
else
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
fi

build/release/tests/ui_dialogs/kova_export_samples "$work/exports" 2>/dev/null
folder="$(cat "$work/exports/folder.txt")"
names="$work/exports/names.txt"

# A profile of its own, so the user's Calc settings neither change nor change the result.
profile="file://$work/calc-profile"

# convert INPUT OUTDIR INFILTER: the .xlsx Calc saves of INPUT read with INFILTER.
convert() {
  soffice --headless "-env:UserInstallation=$profile" --infilter="$3" \
    --convert-to xlsx --outdir "$2" "$1" >/dev/null 2>&1
  local out
  out="$2/$(basename "${1%.*}").xlsx"
  [ -f "$out" ] || { echo "Calc converted nothing from $1" >&2; exit 1; }
  echo "$out"
}

# CSV import options, in Calc's order: separator 44 (comma), text delimiter 34 ("), character set
# (60 Japanese Windows-932, 76 UTF-8), first line 1, no column types, language 1041 (Japanese),
# quoted fields as text: no, detect special numbers: no/yes, three export-only options, sheet -1,
# evaluate formulas: yes (as Calc's import dialog proposes).
csv_filter() { echo "CSV:44,34,$1,1,,1041,false,$2,false,false,false,-1,true"; }

status=0
report() {  # TITLE XLSX [EXPECT]
  echo
  echo "== $1"
  if [ -n "${3:-}" ]; then
    python3 scripts/spreadsheet_cells.py "$2" "$names" "$folder" --expect "$3" || status=1
  else
    python3 scripts/spreadsheet_cells.py "$2" "$names" "$folder"
  fi
}

echo "Names (escaped):"
sed 's/^/  /' "$names"
for detect in false true; do
  if [ "$detect" = true ]; then what="special numbers detected"; else what="Calc's defaults"; fi
  report "CSVﾌｧｲﾙ (*.CSV), Shift-JIS; $what" \
    "$(convert "$work/exports/sjis.csv" "$work/sjis-$detect" "$(csv_filter 60 $detect)")"
  report "CSVﾌｧｲﾙ UTF-8 (*.CSV); $what" \
    "$(convert "$work/exports/utf8.csv" "$work/utf8-$detect" "$(csv_filter 76 $detect)")"
  expect=sheet
  [ "$detect" = true ] && expect=sheet-detect
  report "CSVﾌｧｲﾙ 表計算用 UTF-8 (*.CSV); $what" \
    "$(convert "$work/exports/sheet.csv" "$work/sheet-$detect" "$(csv_filter 76 $detect)")" "$expect"
done
# The workbook needs no import options: Calc opens it as it is.
report "Excelﾌﾞｯｸ (*.xlsx); opened as it is" \
  "$(convert "$work/exports/book.xlsx" "$work/book" "Calc MS Excel 2007 XML")" xlsx
# Calc's paste of text/html and its HTML import read the table with the same parser.
report "Clipboard, text/html table; Calc's HTML import" \
  "$(convert "$work/exports/clip.html" "$work/clip" "HTML (StarCalc)")" html

echo
if [ "$status" -eq 0 ]; then
  echo "The spreadsheet CSV, the workbook and the clipboard's table read as designed."
else
  echo "The spreadsheet CSV, the workbook or the clipboard's table did not read as designed." >&2
fi
exit "$status"
