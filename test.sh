#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/common.sh
evrin_install_missing
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DEVRIN_BUILD_TESTS=ON >/dev/null
cmake --build build -j"$(evrin_jobs)"
cd build
QT_QPA_PLATFORM=offscreen TZ=UTC ctest --output-on-failure -j"$(evrin_jobs)"
