#!/usr/bin/env bash
# Installs what the project needs, builds it from scratch and runs every test twice: in the
# optimised build, then in a debug build under AddressSanitizer and UndefinedBehaviorSanitizer.
# The window tests run on Qt's offscreen platform. Then the core, platform and kova-cli tests
# once more under ThreadSanitizer (the window is left out there: Qt is not built for it).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
for preset in release sanitize tsan; do
  rm -rf "build/$preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  QT_QPA_PLATFORM=offscreen ctest --preset "$preset" -j "$jobs"
done
