#!/usr/bin/env bash
# Prints which folder includes which and fails when an include runs up the
# order below (a folder may use only itself and folders on lower floors); the
# subfolders of recording/ have floors of their own. Tests, fuzz targets and
# benchmarks stand above everything and are not read.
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

# floor of each subfolder of recording/: the file formats at the bottom, the
# store through which every job touches a recording's files above them, the
# writers and the loaders above that, then the import jobs and their window side
declare -A recording_floor=(
  [format]=0
  [store]=1
  [output]=2
  [loading]=3
  [import]=4
  [ui]=5
)

declare -A count=()
bad=0
# check FLOORS PREFIX: the includes between the folders named in FLOORS, all
# under PREFIX ("" for the source folder, "recording/" for its subfolders)
check() {
  local -n floors=$1
  local prefix=$2 from line file to
  for from in "${!floors[@]}"; do
    [ -d "$prefix$from" ] || continue
    while IFS= read -r line; do
      file=${line%%:*}
      to=${line#*#include \"}
      case $to in "$prefix"*) ;; *) continue ;; esac
      to=${to#"$prefix"}
      to=${to%%/*}
      [ -n "${floors[$to]+x}" ] || continue
      [ "$to" = "$from" ] && continue
      count["$prefix$from -> $prefix$to"]=$(( ${count["$prefix$from -> $prefix$to"]:-0} + 1 ))
      if [ "${floors[$to]}" -ge "${floors[$from]}" ]; then
        echo "up: $file includes ${line#*#include }"
        bad=$((bad + 1))
      fi
    done < <(grep -rHE '^[[:space:]]*#[[:space:]]*include "[a-z]+/' "$prefix$from" --include='*.h' --include='*.cpp' || true)
  done
}
check floor ""
check recording_floor "recording/"

# a new subfolder of recording/ needs a floor before it counts
for dir in recording/*/; do
  [ -d "$dir" ] || continue
  sub=$(basename "$dir")
  if [ -z "${recording_floor[$sub]+x}" ]; then
    echo "no floor: $dir"
    bad=$((bad + 1))
  fi
done

# The store (recording/store/) is the only way to a recording's files and to
# every file an export writes: outside it, nothing in these folders includes
# the platform's file helpers, or creates, opens for writing, renames or
# removes a file itself. The files below still do and are to be moved onto the
# store; any other file that does is refused.
store_folders=(recording plot analysis export can mathtool)
store_pending=(
  analysis/partprefetch.cpp
  analysis/windowreader.cpp
  can/asclogger.cpp
  export/markreport.cpp
  mathtool/performcalculation.cpp
  plot/channelpredefinitions.cpp
  plot/plotview_explorer.cpp
  plot/transwindow.cpp
)
# (a member named open or rename, Reader::open, is none of these calls)
file_calls='#[[:space:]]*include "platform/(filereplace|folderentries)\.h"|(^|[^[:alnum:]_])::(open|rename)\(|std::rename\(|QFile::remove\(|QFile::rename\(|::unlink\(|\bfopen[A-Za-z0-9_]*\(|QFile::copy\(|QSaveFile|unlinkat\(|renameat|::mkdir\(|::rmdir\(|removeRecursively|QDir\(\)\.(remove|rename|mkpath)|createFreshFile|openPlainFile|fileWriteCalls\(\)'
declare -A is_pending=()
for file in "${store_pending[@]}"; do is_pending[$file]=1; done
pending_left=0
for dir in "${store_folders[@]}"; do
  [ -d "$dir" ] || continue
  while IFS= read -r file; do
    case $file in recording/store/*) continue ;; esac
    if [ -n "${is_pending[$file]+x}" ]; then
      pending_left=$((pending_left + 1))
      continue
    fi
    echo "around the store: $file"
    bad=$((bad + 1))
  done < <(grep -rlE "$file_calls" "$dir" --include='*.h' --include='*.cpp' | sort || true)
done

# A path is the system's name: it goes to the system as QFile::encodeName
# makes it, never through Latin-1 (a character outside it would name another
# file). Latin-1 is for the text inside a recording's files only.
while IFS= read -r line; do
  echo "latin1 path: $line"
  bad=$((bad + 1))
done < <(grep -rnE 'toLatin1Name|fromLatin1Name|fopenLatin1|fopenPlainLatin1|openPlainFileLatin1|encodeLatin1Path|latin1IndexFile|latin1Path|latin1Prefix|ofLatin1IndexFile|[A-Za-z_]*([Pp]ath|[Ff]older|[Dd]ir|[Ff]ile[Nn]ame)(\([^()]*\))?\.toLatin1\(' \
           "${!floor[@]}" --include='*.h' --include='*.cpp' 2>/dev/null || true)

echo "includes between folders (floor: platform, resources 0; core 1; recording 2; plot 3;"
echo "analysis 4; mathtool, export 5; module, can 6; app 7; in recording/: format 0; store 1;"
echo "output 2; loading 3; import 4; ui 5):"
for k in "${!count[@]}"; do echo "  $k: ${count[$k]}"; done | sort
echo "files still reaching files around the store (listed in the script): $pending_left"
echo "includes running up or around the store: $bad"
[ "$bad" -eq 0 ]
