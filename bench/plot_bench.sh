#!/bin/sh
# Builds Release in build-bench-plot/ and runs the plot replot benchmark.
set -e
cd "$(dirname "$0")/.."
cmake -S . -B build-bench-plot -DCMAKE_BUILD_TYPE=Release -DEVRIN_BUILD_TESTS=OFF \
  -DCMAKE_PROJECT_INCLUDE="$PWD/bench/CMakeLists-plot.cmake" >/dev/null
cmake --build build-bench-plot -j4 --target plot_replot_bench
QT_QPA_PLATFORM=offscreen ./build-bench-plot/bin/plot_replot_bench "$@"
