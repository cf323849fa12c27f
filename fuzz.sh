#!/usr/bin/env bash
# Runs every libFuzzer target for the given seconds (default 60) and prints, per
# target, the executions, the executions per second, the corpus size and any
# crash. A target below EVRIN_FUZZ_MIN_RATE executions a second (default 200)
# is marked "slow"; with EVRIN_FUZZ_STRICT=1 that fails the run.
# A reader's "_pool" target shares the seeds of the reader (fuzz/corpus/<reader>).
# Usage: ./fuzz.sh [seconds] [target...]; EVRIN_FUZZ_PARALLEL=n runs n targets at once.
set -uo pipefail
cd "$(dirname "$0")"
. scripts/common.sh
evrin_install_missing
seconds="${1:-60}"
shift || true
only="$*"
parallel="${EVRIN_FUZZ_PARALLEL:-1}"
min_rate="${EVRIN_FUZZ_MIN_RATE:-200}"
strict="${EVRIN_FUZZ_STRICT:-0}"
here="$(pwd)"
jobs="$(evrin_jobs)"

cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DEVRIN_FUZZ=ON -DEVRIN_BUILD_TESTS=OFF \
      -DCMAKE_CXX_COMPILER=clang++ >/dev/null || exit 1
cmake --build build-fuzz -j"$jobs" || exit 1

export QT_QPA_PLATFORM=offscreen TZ=UTC
# Fast unwinding on malloc: the slow one costs two thirds of the executions.
# A quarantine of 16 MiB holds the freed memory of many small executions
# (the default 256 MiB made every one recycle megabytes).
export ASAN_OPTIONS="detect_leaks=1:quarantine_size_mb=16"
export LSAN_OPTIONS="suppressions=$here/tests/sanitizer/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$here/tests/sanitizer/ubsan.supp"

# Largest input per target: binary logs need room for the 4096 zero bytes that
# end a card; text files show their faults in a few lines.
max_len() {
    case "${1%_pool}" in
        rawlog|vmf) echo 65536 ;;
        cantrace|csv|cursors) echo 16384 ;;
        *) echo 8192 ;;
    esac
}

run_target() {
    local bin="$1" name="$2"
    local seeds="fuzz/corpus/${name%_pool}" work="build-fuzz/corpus/$name" artifacts="build-fuzz/artifacts/$name/"
    local log="build-fuzz/$name.log" rc execs rate corpus result
    mkdir -p "$work" "$artifacts" "$seeds"
    # Every file of the repository's corpus (seeds and regression cases) runs
    # once, whole and whatever the time limit, before any fuzzing: a case that
    # fails again fails the run.
    rc=0
    if [ -n "$(ls -A "$seeds")" ]; then
        find "$seeds" -type f -print0 | xargs -0 "$bin" -timeout=5 -rss_limit_mb=0 -malloc_limit_mb=2048 \
            -artifact_prefix="$artifacts" >"$log.replay" 2>&1 || rc=$?
    fi
    if [ $rc -eq 0 ]; then
        # New inputs go to the work corpus; the seeds in the repository stay as they are.
        # No RSS thread (a second thread makes every munmap of the jobs' large
        # buffers flush the other CPUs); single allocations stay limited; no
        # purging of the allocator every second (a tenth of the time).
        "$bin" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=0 -malloc_limit_mb=2048 -max_len="$(max_len "$name")" \
            -purge_allocator_interval=-1 \
            -print_final_stats=1 -artifact_prefix="$artifacts" "$work" "$seeds" >"$log" 2>&1
        rc=$?
    else
        mv "$log.replay" "$log"
    fi
    execs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)"
    rate="$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)"
    corpus="$(ls "$work" | wc -l)"
    if [ $rc -eq 0 ] && [ "${rate:-0}" -lt "$min_rate" ]; then
        result="slow (under $min_rate/s)"
    elif [ $rc -eq 0 ]; then
        result="ok"
    else
        result="FAILED (rc $rc): $(ls "$artifacts" | head -3 | tr '\n' ' ') see $log"
        result="$result"$'\n'"$(grep -E 'ERROR|SUMMARY|runtime error|==fuzz==' "$log" | head -5 | sed 's/^/    /')"
    fi
    printf '%-22s %12s %8s %8s  %s\n' "$name" "${execs:-?}" "${rate:-?}" "$corpus" "$result" >"build-fuzz/$name.result"
    [ $rc -eq 0 ]
}

names=()
for bin in build-fuzz/fuzz/fuzz_*; do
    [ -f "$bin" ] && [ -x "$bin" ] || continue
    name="$(basename "$bin")"; name="${name#fuzz_}"
    if [ -n "$only" ] && [[ " $only " != *" $name "* ]]; then continue; fi
    names+=("$name")
    rm -f "build-fuzz/$name.result"
    run_target "$bin" "$name" &
    while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n; done
done
wait

failed=0
printf '%-22s %12s %8s %8s  %s\n' target executions "execs/s" corpus result
for name in "${names[@]}"; do
    if [ -f "build-fuzz/$name.result" ]; then cat "build-fuzz/$name.result"; else echo "$name: no result"; fi
    if grep -q ' slow (under' "build-fuzz/$name.result" 2>/dev/null; then
        [ "$strict" = 1 ] && failed=1
    else
        grep -q ' ok$' "build-fuzz/$name.result" 2>/dev/null || failed=1
    fi
done
exit $failed
