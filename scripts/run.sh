#!/usr/bin/env bash
# Installs what the project needs, builds the optimised programs and opens the window.
#   bash scripts/run.sh              the window program
#   bash scripts/run.sh --cli ARGS   kova-cli with ARGS (default: the current folder)
# Both run in the folder run.sh was called from, so a relative FOLDER or -o FILE means what it
# says there. KOVA_BUILD_DIR names a build folder that is already built: its programs are run
# and nothing is installed or built.
set -euo pipefail
caller=$PWD
cd "$(dirname "$0")/.."

if [ -n "${KOVA_BUILD_DIR:-}" ]; then
  build=$(cd "$KOVA_BUILD_DIR" && pwd)
else
  bash scripts/install-deps.sh
  cmake --preset release >/dev/null
  cmake --build --preset release -j "$(nproc)"
  build=$PWD/build/release
fi

if [ "${1:-}" = "--cli" ]; then
  shift
  cd "$caller"
  exec "$build/cli/kova-cli" "${@:-.}"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<TEXT
No display: neither DISPLAY nor WAYLAND_DISPLAY is set, so the window cannot open.
  - on a desktop, run this from a terminal of the desktop session;
  - over ssh, connect with "ssh -X" (or -Y) so the window opens on your screen;
  - without any screen, run it on a virtual one: xvfb-run -a $build/ui/kova
  - or list files without a window: bash scripts/run.sh --cli FOLDER
TEXT
  exit 1
fi
cd "$caller"
exec "$build/ui/kova"
