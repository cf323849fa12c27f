#!/usr/bin/env bash
# Prints which folder includes which and fails when an include runs up the
# order below (a folder may use only itself and folders on lower floors).
# Tests, fuzz targets and benchmarks stand above everything and are not read.
#   scripts/include-layers.sh [source folder]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

# floor of each folder of the program
declare -A floor=(
  [platform]=0 [resources]=0
  [core]=1
  [recording]=2
  [plot]=3
  [analysis]=4
  [mathtool]=5 [export]=5
  [module]=6 [can]=6
  [app]=7
)

declare -A count=()
bad=0
for from in "${!floor[@]}"; do
  [ -d "$from" ] || continue
  while IFS= read -r line; do
    file=${line%%:*}
    to=${line#*#include \"}
    to=${to%%/*}
    [ -n "${floor[$to]+x}" ] || continue
    [ "$to" = "$from" ] && continue
    count["$from -> $to"]=$(( ${count["$from -> $to"]:-0} + 1 ))
    if [ "${floor[$to]}" -ge "${floor[$from]}" ]; then
      echo "up: $file includes ${line#*#include }"
      bad=$((bad + 1))
    fi
  done < <(grep -rHE '^[[:space:]]*#[[:space:]]*include "[a-z]+/' "$from" --include='*.h' --include='*.cpp' || true)
done

echo "includes between folders (floor: platform, resources 0; core 1; recording 2; plot 3;"
echo "analysis 4; mathtool, export 5; module, can 6; app 7):"
for k in "${!count[@]}"; do echo "  $k: ${count[$k]}"; done | sort
echo "includes running up: $bad"
[ "$bad" -eq 0 ]
