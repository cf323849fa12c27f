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
  [store]=1
  [core]=2
  [recording]=3
  [plot]=4
  [analysis]=5
  [mathtool]=6 [export]=6
  [module]=7 [can]=7
  [app]=8
)

# floor of each subfolder of recording/: the file formats at the bottom, the
# writers and the loaders above them, then the import jobs and their window side
declare -A recording_floor=(
  [format]=0
  [output]=1
  [loading]=2
  [import]=3
  [ui]=4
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

# The store (store/) is the only way to a recording's files and to
# every file an export writes: outside it, nothing in these folders includes
# the platform's file helpers, or creates, opens for writing, renames or
# removes a file itself; a file that does is refused.
store_folders=(recording plot analysis export can mathtool core module app)
# Lines that reach a file themselves (a member named open or rename,
# Reader::open, is none of these): the platform's file helpers, system
# calls that open, make, rename or remove, a QFile made on a path, the
# streams of the standard library, Qt's own temporaries and replacers, a
# picture saved to a path (not into a buffer: "save(&buffer"), a PDF or
# printer writing to a path, and folders made or removed.
file_calls='#[[:space:]]*include "platform/(filereplace|folderentries|filelock)\.h"|(^|[^[:alnum:]_])::(open|rename)\(|std::rename\(|QFile::(remove|rename|copy|link)\(|::unlink\(|\bfopen[A-Za-z0-9_]*\(|QSaveFile|QTemporaryFile|QTemporaryDir|unlinkat\(|renameat|::mkdir\(|::rmdir\(|removeRecursively|QDir\([^;]*\)\.(remove|rename|mkdir|mkpath|rmdir|rmpath)\(|\.(mkpath|rmpath)\(|createFreshFile|openPlainFile|fileWriteCalls\(\)|platform::(fopen[A-Za-z]*|openPlainFile|openForAppend|separateFile|writeSyncClose|createTemporaryBeside|replaceFile|replaceOwnFile|FileReplacement|FileLock|syncFolder|syncFile|removeFolderTree|entryKind|plainFileNames)\b|\bQFile[[:space:]]+[A-Za-z_][A-Za-z0-9_]*[[:space:]]*[({]|new[[:space:]]+QFile\b|make_(unique|shared)<QFile>|std::(basic_)?[io]?fstream\b|(\.|->)save\([[:space:]]*[^&)[:space:]]|setOutputFileName\(|QPdfWriter[[:space:]]+[A-Za-z_][A-Za-z0-9_]*[[:space:]]*\([[:space:]]*[^&)[:space:]]'
# A file opened, or a folder's entry renamed or removed, through a variable:
# "x.open(QIODevice::...)" is a file unless x is a QBuffer (memory), and
# "x.remove(...)"/"x.rename(...)" only when x is a QDir or a QFile. The
# declaration is looked for in the file and in its header.
typed_calls() {
  local dir=$1 hit file var call header
  while IFS= read -r hit; do
    file=${hit%%:*}
    call=${hit#*:}
    var=${call%%[.-]*}
    call=${call#"$var"}
    header=${file%.cpp}.h
    [ -f "$header" ] || header=
    case $call in
      *open*)
        grep -qE "\\bQBuffer[[:space:]]*[*&]?[[:space:]]*$var\\b" "$file" $header && continue ;;
      *)
        grep -qE "\\b(QDir|QFile)[[:space:]]*[*&]?[[:space:]]*$var\\b" "$file" $header || continue ;;
    esac
    echo "$file"
  done < <(grep -rHoE '\b[A-Za-z_][A-Za-z0-9_]*(\.|->)(open\((QIODevice|QIODeviceBase|QFile)::|remove\(|rename\()' \
             "$dir" --include='*.h' --include='*.cpp' || true)
}
for dir in "${store_folders[@]}"; do
  [ -d "$dir" ] || continue
  while IFS= read -r file; do
    case $file in store/*) continue ;; esac
    echo "around the store: $file"
    bad=$((bad + 1))
  done < <( { grep -rlE "$file_calls" "$dir" --include='*.h' --include='*.cpp' || true; typed_calls "$dir"; } | sort -u)
done

# A path is the system's name: it goes to the system as QFile::encodeName
# makes it, never through Latin-1 (a character outside it would name another
# file). Latin-1 is for the text inside a recording's files only.
while IFS= read -r line; do
  echo "latin1 path: $line"
  bad=$((bad + 1))
done < <(grep -rnE 'toLatin1Name|fromLatin1Name|fopenLatin1|fopenPlainLatin1|openPlainFileLatin1|encodeLatin1Path|latin1IndexFile|latin1Path|latin1Prefix|ofLatin1IndexFile|[A-Za-z_]*([Pp]ath|[Ff]older|[Dd]ir|[Ff]ile[Nn]ame)(\([^()]*\))?\.toLatin1\(' \
           "${!floor[@]}" --include='*.h' --include='*.cpp' 2>/dev/null || true)

echo "includes between folders (floor: platform, resources 0; store 1; core 2; recording 3;"
echo "plot 4; analysis 5; mathtool, export 6; module, can 7; app 8; in recording/: format 0;"
echo "output 1; loading 2; import 3; ui 4):"
for k in "${!count[@]}"; do echo "  $k: ${count[$k]}"; done | sort
echo "includes running up or around the store: $bad"
[ "$bad" -eq 0 ]
