#!/usr/bin/env bash
# Runs every libFuzzer target for the given seconds (default 60) and prints, per
# target, the executions, the corpus size and any crash. Usage: ./fuzz.sh [seconds]
set -uo pipefail
cd "$(dirname "$0")"
. scripts/common.sh
evrin_install_missing
seconds="${1:-60}"
here="$(pwd)"

cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DEVRIN_FUZZ=ON -DEVRIN_BUILD_TESTS=OFF \
      -DCMAKE_CXX_COMPILER=clang++ >/dev/null || exit 1
cmake --build build-fuzz -j"$(evrin_jobs)" || exit 1

export QT_QPA_PLATFORM=offscreen TZ=UTC
export ASAN_OPTIONS="fast_unwind_on_malloc=0:detect_leaks=1"
export LSAN_OPTIONS="suppressions=$here/tests/sanitizer/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$here/tests/sanitizer/ubsan.supp"

failed=0
printf '%-20s %12s %8s  %s\n' target executions corpus result
for bin in build-fuzz/fuzz/fuzz_*; do
    [ -f "$bin" ] && [ -x "$bin" ] || continue
    name="$(basename "$bin")"; name="${name#fuzz_}"
    seeds="fuzz/corpus/$name"
    work="build-fuzz/corpus/$name"
    artifacts="build-fuzz/artifacts/$name/"
    mkdir -p "$work" "$artifacts" "$seeds"
    log="build-fuzz/$name.log"
    # New inputs go to the work corpus; the seeds in the repository stay as they are.
    "$bin" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$artifacts" "$work" "$seeds" >"$log" 2>&1
    rc=$?
    execs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)"
    corpus="$(ls "$work" | wc -l)"
    if [ $rc -eq 0 ]; then
        result="ok"
    else
        result="FAILED (rc $rc): $(ls "$artifacts" | head -3 | tr '\n' ' ') see $log"
        grep -E 'ERROR|SUMMARY|runtime error' "$log" | head -5 | sed 's/^/    /'
        failed=1
    fi
    printf '%-20s %12s %8s  %s\n' "$name" "${execs:-?}" "$corpus" "$result"
done
exit $failed
