#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: once in an ordinary
# build (build/) and once under AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan/).
set -euo pipefail
cd "$(dirname "$0")"
. scripts/common.sh
evrin_install_missing $EVRIN_TEST_PACKAGES
evrin_install_german_locale
jobs="$(evrin_jobs)"
here="$(pwd)"

export QT_QPA_PLATFORM=offscreen TZ=UTC

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DEVRIN_BUILD_TESTS=ON >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs")

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DEVRIN_SANITIZE=ON -DEVRIN_BUILD_TESTS=ON \
      -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-asan -j"$jobs"
export ASAN_OPTIONS="fast_unwind_on_malloc=0:detect_stack_use_after_return=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$here/tests/sanitizer/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$here/tests/sanitizer/ubsan.supp"
(cd build-asan && ctest --output-on-failure -j"$jobs")
