#!/bin/bash
# Builds the settings file's round-trip target with clang's libFuzzer and AddressSanitizer and
# runs it, starting from the committed seed files.
#
#   tests/fuzz/run_libfuzzer.sh [SECONDS] [libFuzzer options...]
#
# SECONDS (default 600) is the run's length. The corpus grows in build/fuzz/corpus (the seeds
# are only read); an input that fails is kept as build/fuzz/crash-*, and the script exits 1.
# The cases' files are made under TMPDIR, by default /dev/shm.
# Needs clang (Debian: clang, which brings libFuzzer); the rest of the build's packages as for
# the ordinary build, without Qt.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-600}
shift || true
compiler=$(command -v clang++ || command -v clang++-14 || true)
if [[ -z $compiler ]]; then
  echo "run_libfuzzer.sh: no clang++; install the Debian package clang" >&2
  exit 2
fi
build=build/fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKOVA_LIBFUZZER=ON -DKOVA_BUILD_UI=OFF -DKOVA_BUILD_BENCH=OFF -DBUILD_TESTING=ON >/dev/null
cmake --build "$build" --target ini_round_trip_fuzz
mkdir -p "$build/corpus"
# Each case saves twice, and a save flushes to the disk; in memory the runs go many times faster.
if [[ -z ${TMPDIR:-} && -w /dev/shm ]]; then export TMPDIR=/dev/shm; fi
exec "$build/tests/fuzz/ini_round_trip_fuzz" -max_total_time="$seconds" -max_len=4096 \
  -artifact_prefix="$build/" -print_final_stats=1 "$@" "$build/corpus" tests/fuzz/ini_corpus
