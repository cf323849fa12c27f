#!/usr/bin/env bash
# Runs every libFuzzer target for the given seconds (default 60) and prints, per
# target, the executions, the executions per second (of the run's wall time, as
# libFuzzer counts them, and per second of CPU time the target used), the
# corpus size and any crash. A target below EVRIN_FUZZ_MIN_RATE executions per
# CPU second (default 200) is marked "slow"; with EVRIN_FUZZ_STRICT=1 that
# fails the run. The CPU rate is the one a target gets on a core of its own
# also when other work shares the machine.
# Each target runs on one core of its own (taskset; EVRIN_FUZZ_PIN=0 lets the
# threads of a pool target move between cores, where every hand-over between
# them costs a wake-up of another core).
# A reader's "_pool" target shares the seeds of the reader (fuzz/corpus/<reader>).
# Usage: ./fuzz.sh [seconds] [target...]; EVRIN_FUZZ_PARALLEL=n runs n targets at once;
# EVRIN_FUZZ_TIMEOUT=s (default 5) is how long one input may take.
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
# Seconds one input may take before it counts as a hang.
timeout="${EVRIN_FUZZ_TIMEOUT:-5}"
pin="${EVRIN_FUZZ_PIN:-1}"
command -v taskset >/dev/null 2>&1 || pin=0
here="$(pwd)"
jobs="$(evrin_jobs)"

# The sanitizers' reports need file and line, no more debug information.
evrin_use_compiler_cache
cmake -S . -B build-fuzz $evrin_cache_flag -DCMAKE_BUILD_TYPE=RelWithDebInfo -DEVRIN_FUZZ=ON -DEVRIN_BUILD_TESTS=OFF \
      "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -gline-tables-only -DNDEBUG" \
      -DCMAKE_CXX_COMPILER=clang++ >/dev/null || exit 1
build_start=$SECONDS
cmake --build build-fuzz -j"$jobs" || exit 1
echo "== fuzz build: $((SECONDS - build_start)) s (load $(cut -d' ' -f1 /proc/loadavg 2>/dev/null))"
run_start=$SECONDS

export QT_QPA_PLATFORM=offscreen TZ=UTC
# Fast unwinding on malloc: the slow one costs two thirds of the executions.
# A quarantine of 16 MiB holds the freed memory of many small executions
# (the default 256 MiB made every one recycle megabytes).
# Freed memory stays with the allocator rather than going back to the system
# every few seconds only to be asked for again.
export ASAN_OPTIONS="detect_leaks=1:quarantine_size_mb=16:allocator_release_to_os_interval_ms=-1"
export LSAN_OPTIONS="suppressions=$here/tests/sanitizer/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$here/tests/sanitizer/ubsan.supp"

# Largest input per target: binary logs need room for the 4096 zero bytes that
# end a card; text files show their faults in a few lines. The pool targets cut
# their input into blocks of a few bytes: a few thousand bytes give hundreds of
# cuts, more only costs executions.
max_len() {
    case "$1" in
        rawlog|vmf) echo 65536 ;;
        rawlog_pool|vmf_pool) echo 16384 ;;
        cantrace|csv|cursors) echo 16384 ;;
        # Every block of a workspace lays out its texts: a few dozen show
        # what many do.
        mathworkspace) echo 4096 ;;
        *) echo 8192 ;;
    esac
}

run_target() {
    local bin="$1" name="$2" core="$3"
    local on_core=()
    [ "$pin" = 1 ] && on_core=(taskset -c "$core")
    local seeds="fuzz/corpus/${name%_pool}" work="build-fuzz/corpus/$name" artifacts="build-fuzz/artifacts/$name/"
    local log="build-fuzz/$name.log" rc execs rate corpus result
    mkdir -p "$work" "$artifacts" "$seeds"
    # Every file of the repository's corpus (seeds and regression cases) runs
    # once, whole and whatever the time limit, before any fuzzing: a case that
    # fails again fails the run.
    rc=0
    if [ -n "$(ls -A "$seeds")" ]; then
        find "$seeds" -type f -print0 | xargs -0 "${on_core[@]}" "$bin" -timeout="$timeout" -rss_limit_mb=0 -malloc_limit_mb=2048 \
            -artifact_prefix="$artifacts" >"$log.replay" 2>&1 || rc=$?
    fi
    if [ $rc -eq 0 ]; then
        # New inputs go to the work corpus; the seeds in the repository stay as they are.
        # No RSS thread (a second thread makes every munmap of the jobs' large
        # buffers flush the other CPUs); single allocations stay limited; no
        # purging of the allocator every second (a tenth of the time).
        # The CPU time of the run (bash's time of the child: user and system).
        local TIMEFORMAT='%U %S'
        { time "${on_core[@]}" "$bin" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=0 -malloc_limit_mb=2048 \
            -max_len="$(max_len "$name")" -purge_allocator_interval=-1 \
            -print_final_stats=1 -artifact_prefix="$artifacts" "$work" "$seeds" >"$log" 2>&1; } 2>"$log.cpu"
        rc=$?
    else
        mv "$log.replay" "$log"
    fi
    execs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)"
    rate="$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)"
    corpus="$(ls "$work" | wc -l)"
    cpu_rate="?"
    if [ -n "$execs" ] && [ -s "$log.cpu" ]; then
        cpu_rate="$(awk -v n="$execs" '{ s = $1 + $2; print (s > 0 ? int(n / s) : 0) }' "$log.cpu")"
    fi
    if [ $rc -eq 0 ] && [ "$cpu_rate" != "?" ] && [ "$cpu_rate" -lt "$min_rate" ]; then
        result="slow (under $min_rate/s)"
    elif [ $rc -eq 0 ]; then
        result="ok"
    else
        result="FAILED (rc $rc): $(ls "$artifacts" | head -3 | tr '\n' ' ') see $log"
        result="$result"$'\n'"$(grep -E 'ERROR|SUMMARY|runtime error|==fuzz==' "$log" | head -5 | sed 's/^/    /')"
    fi
    printf '%-22s %12s %8s %8s %8s  %s\n' "$name" "${execs:-?}" "${rate:-?}" "$cpu_rate" "$corpus" "$result" >"build-fuzz/$name.result"
    [ $rc -eq 0 ]
}

# One slot per target running at once, each slot on a core of its own, taken
# from the cores this process may use.
cores=()
allowed="$(grep -s '^Cpus_allowed_list:' /proc/self/status | awk '{print $2}')"
for part in ${allowed//,/ }; do
    if [[ "$part" == *-* ]]; then
        for ((c = ${part%-*}; c <= ${part#*-}; c++)); do cores+=("$c"); done
    elif [ -n "$part" ]; then
        cores+=("$part")
    fi
done
[ ${#cores[@]} -gt 0 ] || pin=0
slot_pids=()
slot=0
# Sets slot to a slot whose target has ended, waiting for one when all run.
take_free_slot() {
    while :; do
        for ((slot = 0; slot < parallel; slot++)); do
            if [ -z "${slot_pids[slot]:-}" ] || ! kill -0 "${slot_pids[slot]}" 2>/dev/null; then
                return
            fi
        done
        wait -n
    done
}

names=()
for bin in build-fuzz/fuzz/fuzz_*; do
    [ -f "$bin" ] && [ -x "$bin" ] || continue
    name="$(basename "$bin")"; name="${name#fuzz_}"
    if [ -n "$only" ] && [[ " $only " != *" $name "* ]]; then continue; fi
    names+=("$name")
    rm -f "build-fuzz/$name.result"
    take_free_slot
    core=0
    [ "$pin" = 1 ] && core="${cores[slot % ${#cores[@]}]}"
    run_target "$bin" "$name" "$core" &
    slot_pids[slot]=$!
done
wait

echo "== fuzz run: $((SECONDS - run_start)) s (load $(cut -d' ' -f1 /proc/loadavg 2>/dev/null))"
failed=0
printf '%-22s %12s %8s %8s %8s  %s\n' target executions "execs/s" "per CPU" corpus result
for name in "${names[@]}"; do
    if [ -f "build-fuzz/$name.result" ]; then cat "build-fuzz/$name.result"; else echo "$name: no result"; fi
    if grep -q ' slow (under' "build-fuzz/$name.result" 2>/dev/null; then
        [ "$strict" = 1 ] && failed=1
    else
        grep -q ' ok$' "build-fuzz/$name.result" 2>/dev/null || failed=1
    fi
done
exit $failed
