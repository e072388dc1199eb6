#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libicu-dev
  # the workbook export (.xlsx)
  libxlsxwriter-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-translations-l10n
  libgtest-dev libgmock-dev libbenchmark-dev
  tzdata fonts-ipafont-gothic
  xvfb xauth x11-apps
  time
  # the checkers of the installed desktop entry, AppStream file and manual pages
  appstream desktop-file-utils man-db groff-base binutils
  # read the spreadsheet CSV and the workbook back in tests
  python3 python3-openpyxl
  # the slow file system of the survey benchmarks (a FUSE pass-through with a delay)
  libfuse3-dev fuse3
)

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
