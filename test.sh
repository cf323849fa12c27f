#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: once in an ordinary
# build (build/) and once under AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan/). Prints the time of each build and each test run.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/common.sh
evrin_install_missing $EVRIN_TEST_PACKAGES
evrin_install_german_locale
jobs="$(evrin_jobs)"
here="$(pwd)"

export QT_QPA_PLATFORM=offscreen TZ=UTC

# The CPU seconds (user and system) of this shell's ended children so far.
children_cpu() {
    local stat
    read -r -a stat </proc/$$/stat
    echo $(((stat[15] + stat[16]) / $(getconf CLK_TCK)))
}

# Runs a step, prints its time and keeps it for the summary at the end; with
# the CPU time it took and the machine's load at its end, since on a shared
# machine the wall time alone says little.
summary=""
timed() {
    local what="$1" start=$SECONDS cpu rc=0 line
    cpu="$(children_cpu)"
    shift
    "$@" || rc=$?
    line="$(printf '%-34s %5d s  (CPU %5d s, load %s)' "$what" $((SECONDS - start)) $(($(children_cpu) - cpu)) \
        "$(cut -d' ' -f1 /proc/loadavg 2>/dev/null)")"
    echo "== $line"
    summary="$summary$line"$'\n'
    return $rc
}

# The slowest tests of the last run in a build folder.
slowest() {
    echo "Slowest tests in $1:"
    grep -E '^ *[0-9]+/[0-9]+ Test +#' "$1/ctest.out" | sed -E 's/.* Test +#[0-9]+: ([^ ]+) .* ([0-9.]+) sec$/\2 \1/' \
        | sort -rn | head -5 | sed 's/^/    /' || true # head closes the pipe early
}

# Line tables only: a failing test's backtrace still names files and lines,
# and full debug information was a quarter of the build's time.
evrin_use_compiler_cache
cmake -S . -B build $evrin_cache_flag -DCMAKE_BUILD_TYPE=RelWithDebInfo -DEVRIN_BUILD_TESTS=ON \
      "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" >/dev/null
timed "ordinary build" cmake --build build -j"$jobs"
timed "ordinary tests" bash -c "cd build && ctest --output-on-failure -j$jobs | tee ctest.out; exit \${PIPESTATUS[0]}"
slowest build

# Unoptimised: at -O1 the sanitizer tests took a seventh less CPU (a quarter
# less outside the kernel), but the build three fifths more; from an empty
# compiler cache, as on CI, the build costs more than the tests save.
cmake -S . -B build-asan $evrin_cache_flag -DCMAKE_BUILD_TYPE=Debug -DEVRIN_SANITIZE=ON -DEVRIN_BUILD_TESTS=ON \
      -DCMAKE_CXX_COMPILER=clang++ >/dev/null
timed "sanitizer build" cmake --build build-asan -j"$jobs"
# Fast unwinding on malloc (our code keeps its frame pointers): the slow one
# made the allocation-heavy tests three times slower and finds nothing more.
# No symbols in the first run: every test process ends with the leaks of the
# offscreen plugin and fontconfig, and matching them against the suppressions
# started the symbolizer on the whole test program, a third of the run's time
# (the suppressions match by library, which needs no symbols). Failed tests
# run once more with symbols, so that their reports can be read.
sanitizer_options="detect_stack_use_after_return=1:strict_string_checks=1"
export ASAN_OPTIONS="$sanitizer_options:symbolize=0"
export LSAN_OPTIONS="suppressions=$here/tests/sanitizer/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$here/tests/sanitizer/ubsan.supp"
sanitizer_rc=0
timed "sanitizer tests" bash -c "cd build-asan && ctest --output-on-failure -j$jobs | tee ctest.out; exit \${PIPESTATUS[0]}" \
    || sanitizer_rc=$?
slowest build-asan
if [ $sanitizer_rc -ne 0 ]; then
    echo "== the failed sanitizer tests again, with symbols:"
    (cd build-asan && ASAN_OPTIONS="$sanitizer_options" ctest --rerun-failed --output-on-failure -j"$jobs") || true
    printf '%s' "$summary"
    exit $sanitizer_rc
fi
printf '%s' "$summary"
