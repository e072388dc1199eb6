#!/usr/bin/env bash
# Installs what the project needs, builds the optimised programs and opens the window.
#   bash scripts/run.sh              the window program
#   bash scripts/run.sh --cli ARGS   kova-cli with ARGS (default: the current folder)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"

if [ "${1:-}" = "--cli" ]; then
  shift
  exec build/release/cli/kova-cli "${@:-.}"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<'TEXT'
No display: neither DISPLAY nor WAYLAND_DISPLAY is set, so the window cannot open.
  - on a desktop, run this from a terminal of the desktop session;
  - over ssh, connect with "ssh -X" (or -Y) so the window opens on your screen;
  - without any screen, run it on a virtual one: xvfb-run -a build/release/ui/kova
  - or list files without a window: bash scripts/run.sh --cli FOLDER
TEXT
  exit 1
fi
exec build/release/ui/kova
