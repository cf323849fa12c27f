#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks (Release, build-bench/) and runs them.
# Optional arguments: a work folder for the generated data, the raw-log size in MB
# (default: 200 and 800).
# Recordings kept between runs go to $EVRIN_BENCH_CACHE (default build-bench/cache).
set -euo pipefail
cd "$(dirname "$0")"
. scripts/common.sh
# The tools the import is compared with, for the benchmarks only.
evrin_install_missing python3-pandas python3-can
evrin_use_compiler_cache
cmake -S . -B build-bench $evrin_cache_flag -DCMAKE_BUILD_TYPE=Release -DEVRIN_BUILD_TESTS=OFF -DEVRIN_BUILD_BENCH=ON >/dev/null
cmake --build build-bench -j"$(evrin_jobs)" --target bench_rawlog_import bench_csv_import bench_asc_import bench_plot_replot \
    bench_can_decode bench_ascexport bench_online_tick bench_lod bench_plotview bench_curves bench_sdcard_copy bench_tracking \
    bench_analysis bench_averages bench_export bench_mathcalc bench_dbc_read bench_jobs
export TZ=UTC QT_QPA_PLATFORM=offscreen
# Every benchmark runs to its end: a missed goal (or a failed run) is noted and
# the next one still runs; the summary at the end lists them.
set +e
missed=()
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
notMet=()
run() {
    "$@" 2>&1 | tee "$out"
    local status=${PIPESTATUS[0]} name line
    name="$(basename "$1")"
    # Exit 2: a goal missed, the figures printed; anything else: the run failed.
    if [ "$status" -ne 0 ] && [ "$status" -ne 2 ]; then
        missed+=("$name (exit $status)")
    elif [ "$status" -eq 2 ] || grep -q "NOT met" "$out"; then
        missed+=("$name")
    fi
    while IFS= read -r line; do
        notMet+=("$name: $(echo "$line" | sed 's/^ *//')")
    done < <(grep "NOT met" "$out")
    return 0
}
data="${1:-$PWD/build-bench/bench-data}"
# Every figure is a median with min and max, goal and met/NOT met and the load,
# quiet and with half of the CPUs kept busy by spinning processes the benches
# start and stop themselves: the import benches time 5 alternating pairs per
# condition, the plot benches alternate quiet and busy runs. Figures of memory
# are taken in fresh processes.
# At 200 and 800 MB: the larger output waits longer for the disk.
for size in ${2:-200 800}; do
    echo "== raw-log import, $size MB"
    run ./build-bench/bench/bench_rawlog_import "$data-$size" "$size" 5
done
echo "== CSV import, 1000000 rows x 8 channels"
run ./build-bench/bench/bench_csv_import "$data-csv" 1000000 5
echo "== level-of-detail loading (recording cached in ${EVRIN_BENCH_CACHE:-$PWD/build-bench/cache})"
run ./build-bench/bench/bench_lod "${EVRIN_BENCH_CACHE:-$PWD/build-bench/cache}"
echo "== CAN-trace import, 1000000 frames x 8 signals"
run ./build-bench/bench/bench_asc_import "$data-asc" 1000000 5
echo "== plot replot, 8 curves x 100000 samples"
run ./build-bench/bench/bench_plot_replot
echo "== DBC reading, 1000000 signals: time and peak memory in fresh processes"
run ./build-bench/bench/bench_dbc_read "$data-dbc" 1000000 5
echo "== live CAN decoding, 1000000 frames"
run ./build-bench/bench/bench_can_decode "$data-can" 1000000
echo "== live plot tick, 8 curves x 20000 samples"
run ./build-bench/bench/bench_online_tick
echo "== ASC/DBC export, 8 channels x 1000000 samples"
run ./build-bench/bench/bench_ascexport "$data-ascexport" 1000000
echo "== offline plot view: first open from the click and wheel steps to the paint (level-of-detail benchmark recording)"
# Under the X server of DISPLAY when one answers (the window system is part of
# the wait), offscreen otherwise; its first line says which.
QT_QPA_PLATFORM= run ./build-bench/bench/bench_plotview "${EVRIN_BENCH_CACHE:-$PWD/build-bench/cache}"
echo "== adding a curve back to a plot of 8 curves on the level-of-detail recording"
run ./build-bench/bench/bench_curves "${EVRIN_BENCH_CACHE:-$PWD/build-bench/cache}"
echo "== SD-card preparation: local image and copy to the card"
run ./build-bench/bench/bench_sdcard_copy "$data-sdcard" 1024
echo "== all-curves tracking, one mouse move over 8 curves x 100000 samples"
run ./build-bench/bench/bench_tracking
echo "== charge, power and energy workers and interval charge over whole channels of the level-of-detail recording"
run ./build-bench/bench/bench_analysis "${EVRIN_BENCH_CACHE:-$PWD/build-bench/cache}"
echo "== block and rolling averages on the level-of-detail recording"
run ./build-bench/bench/bench_averages "${EVRIN_BENCH_CACHE:-$PWD/build-bench/cache}"
echo "== math tool: loading, power and rolling mean on the level-of-detail recording"
run ./build-bench/bench/bench_mathcalc "${EVRIN_BENCH_CACHE:-$PWD/build-bench/cache}"

echo "== channel exports of the level-of-detail recording to CSV and DIAdem"
run ./build-bench/bench/bench_export "${EVRIN_BENCH_CACHE:-$PWD/build-bench/cache}"

echo "== deleting a channel and the settings save"
run ./build-bench/bench/bench_jobs "${EVRIN_BENCH_CACHE:-$PWD/build-bench/cache}"

echo "== load average while the benchmarks ran: $(cut -d' ' -f1-3 /proc/loadavg)"
if [ "${#missed[@]}" -gt 0 ]; then
    echo "== goals missed or runs failed: ${missed[*]}"
    for line in "${notMet[@]}"; do
        echo "   $line"
    done
    exit 2
fi
echo "== every benchmark ran and met its goals"
