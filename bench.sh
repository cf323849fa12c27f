#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks (Release, build-bench/) and runs them.
# Optional arguments: a work folder for the generated data, the log size in MB.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/common.sh
evrin_install_missing
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DEVRIN_BUILD_TESTS=OFF -DEVRIN_BUILD_BENCH=ON >/dev/null
cmake --build build-bench -j"$(evrin_jobs)" --target bench_rawlog_import bench_csv_import
TZ=UTC ./build-bench/bench/bench_rawlog_import "${1:-$PWD/build-bench/bench-data}" "${2:-200}"
TZ=UTC ./build-bench/bench/bench_csv_import "${1:-$PWD/build-bench/bench-data}-csv" 1000000
