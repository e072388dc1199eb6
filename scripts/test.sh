#!/usr/bin/env bash
# Installs what the project needs, builds it from scratch and runs every test: the optimised build
# then a debug build under AddressSanitizer and UndefinedBehaviorSanitizer; the window tests run on
# Qt's offscreen platform in both.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
for preset in release sanitize; do
  rm -rf "build/$preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  QT_QPA_PLATFORM=offscreen ctest --preset "$preset" -j "$jobs"
done
