#!/usr/bin/env bash
# Configuring needs Google Benchmark only when the benchmarks are asked for: by default they are
# left out without it, and -DKOVA_BUILD_BENCH=ON without it stops with the package to install.
# The package's absence is simulated with CMAKE_DISABLE_FIND_PACKAGE_benchmark.
# Usage: configure_without_benchmark_test.sh SOURCE_FOLDER GENERATOR
set -uo pipefail
source=$1 generator=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
common=(-G "$generator" -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DKOVA_BUILD_UI=OFF
        -DBUILD_TESTING=OFF)

cmake -S "$source" -B "$work/auto" "${common[@]}" >"$work/auto.log" 2>&1 ||
  fail "configuring without Google Benchmark failed: $(cat "$work/auto.log")"
grep -q "benchmarks are left out" "$work/auto.log" || fail "no word that the benchmarks are left out"
[ ! -e "$work/auto/bench" ] || fail "the benchmarks were configured without Google Benchmark"

cmake -S "$source" -B "$work/on" "${common[@]}" -DKOVA_BUILD_BENCH=ON >"$work/on.log" 2>&1 &&
  fail "KOVA_BUILD_BENCH=ON configured without Google Benchmark"
grep -q "libbenchmark-dev" "$work/on.log" || fail "the error does not name the package: $(cat "$work/on.log")"

cmake -S "$source" -B "$work/off" "${common[@]}" -DKOVA_BUILD_BENCH=OFF >"$work/off.log" 2>&1 ||
  fail "KOVA_BUILD_BENCH=OFF failed: $(cat "$work/off.log")"
[ ! -e "$work/off/bench" ] || fail "KOVA_BUILD_BENCH=OFF configured the benchmarks"
echo "configuring needs Google Benchmark only when the benchmarks are asked for"
