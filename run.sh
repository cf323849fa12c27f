#!/usr/bin/env bash
# Installs what is missing, builds in build/ and starts Evrin-Viewer with its bundled files.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/common.sh
evrin_install_missing
evrin_use_compiler_cache
cmake -S . -B build $evrin_cache_flag -DCMAKE_BUILD_TYPE=Release -DEVRIN_BUILD_TESTS=OFF >/dev/null
cmake --build build -j"$(evrin_jobs)" --target evrin-viewer
exec build/bin/evrin-viewer "$@"
