#!/usr/bin/env bash
# scripts/include-layers.sh on small trees: each case is one include in a
# file, and whether the script must pass (0) or name the include and fail (1).
#   tests/layers/includelayers_test.sh <source folder>
set -uo pipefail
script="$1/scripts/include-layers.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cases=(
  # file                              include                               fails
  "plot/a.cpp                         recording/format/x.h                  0"
  "recording/format/a.cpp             plot/x.h                              1"
  "recording/format/a.h               recording/format/x.h                  0"
  "recording/output/a.cpp             recording/format/x.h                  0"
  "store/a.cpp                        recording/format/x.h                  1"
  "recording/format/a.cpp             store/x.h                             0"
  "core/a.cpp                         store/x.h                             0"
  "store/a.h                          core/x.h                              1"
  "recording/import/a.cpp             store/x.h                             0"
  "recording/format/a.h               recording/output/x.h                  1"
  "recording/format/a.cpp             recording/import/x.h                  1"
  "recording/output/a.h               recording/import/x.h                  1"
  "recording/output/a.h               recording/loading/x.h                 1"
  "recording/loading/a.cpp            recording/output/x.h                  0"
  "recording/loading/a.cpp            recording/import/x.h                  1"
  "recording/import/a.h               recording/loading/x.h                 0"
  "recording/import/a.h               recording/ui/x.h                      1"
  "recording/ui/a.cpp                 recording/import/x.h                  0"
  "recording/newpart/a.cpp            recording/format/x.h                  1"
  "plot/a.cpp                         platform/filereplace.h                1"
  "export/a.cpp                       platform/folderentries.h              1"
  "recording/output/a.cpp             platform/filereplace.h                1"
  "store/a.cpp                        platform/filereplace.h                0"
  "app/a.cpp                          platform/filereplace.h                1"
  "core/a.cpp                         platform/filelock.h                   1"
  "module/a.h                         platform/filereplace.h                1"
  "module/a.cpp                       platform/serialport.h                 0"
)

failed=0
for c in "${cases[@]}"; do
  read -r file include fails <<<"$c"
  rm -rf "$work/tree"
  mkdir -p "$work/tree/$(dirname "$file")"
  printf '#include "%s"\n' "$include" >"$work/tree/$file"
  out=$(bash "$script" "$work/tree" 2>&1)
  rc=$?
  if [ "$fails" = 1 ]; then
    # a running-up include is named; a folder without a floor is named as such
    if [ "$rc" -eq 0 ] || ! grep -qE "^(up: $file includes \"$include\"|no floor: $(dirname "$file")/|around the store: $file\$)" <<<"$out"; then
      echo "FAIL: $file including $include should be refused:"; echo "$out"; failed=$((failed + 1))
    fi
  elif [ "$rc" -ne 0 ]; then
    echo "FAIL: $file including $include should pass:"; echo "$out"; failed=$((failed + 1))
  fi
done
# Paths never go through Latin-1; the text of a recording's files may.
path_cases=(
  # file                  line                                                  fails
  "recording/a.cpp|std::FILE *f = platform::fopenLatin1(name, \"rb\");|1"
  "plot/a.cpp|const std::string p = platform::toLatin1Name(folder);|1"
  "can/a.cpp|if (QString::fromLatin1(folder.toLatin1()) != folder)|1"
  "export/a.cpp|const QByteArray b = dest.filePath(n).toLatin1();|1"
  "plot/a.cpp|out += '[' + g.name.toLatin1() + ']';|0"
  "recording/a.cpp|const std::string u = recording::recordingText(unit);|0"
)
for c in "${path_cases[@]}"; do
  IFS='|' read -r file text fails <<<"$c"
  rm -rf "$work/tree"
  mkdir -p "$work/tree/$(dirname "$file")"
  printf '%s\n' "$text" >"$work/tree/$file"
  out=$(bash "$script" "$work/tree" 2>&1)
  rc=$?
  if [ "$fails" = 1 ]; then
    if [ "$rc" -eq 0 ] || ! grep -qF "latin1 path: $file:1:" <<<"$out"; then
      echo "FAIL: $file with '$text' should be refused:"; echo "$out"; failed=$((failed + 1))
    fi
  elif [ "$rc" -ne 0 ]; then
    echo "FAIL: $file with '$text' should pass:"; echo "$out"; failed=$((failed + 1))
  fi
done
# Outside the store, nothing in the folders above it reaches a file itself; a
# buffer in memory, a string's remove and the store's own calls are no file.
store_cases=(
  # file                  line                                                  fails
  "export/a.cpp|QFile f(path); if (!f.open(QIODevice::ReadOnly)) return;|1"
  "can/a.cpp|QFile f; f.setFileName(path); f.open(QIODevice::WriteOnly);|1"
  "mathtool/a.cpp|auto *f = new QFile(path);|1"
  "export/a.cpp|QByteArray b; QBuffer buffer(&b); buffer.open(QIODevice::WriteOnly);|0"
  "can/a.cpp|std::ofstream out(path.toStdString());|1"
  "analysis/a.cpp|std::ifstream in(name);|1"
  "plot/a.cpp|if (!picture.save(chosen, \"png\")) return;|1"
  "plot/a.cpp|if (!picture.save(&buffer, \"png\")) return;|0"
  "mathtool/a.cpp|QSaveFile out(path);|1"
  "analysis/a.cpp|QTemporaryFile scratch;|1"
  "export/a.cpp|printer.setOutputFileName(target);|1"
  "export/a.cpp|QPdfWriter pdf(target);|1"
  "export/a.cpp|QPdfWriter pdf(&buffer);|0"
  "export/a.cpp|if (!QDir().mkpath(folder)) return;|1"
  "can/a.cpp|QDir dir(folder); dir.remove(name);|1"
  "can/a.cpp|QStringList names; names.remove(0); text.remove(QLatin1Char('x'));|0"
  "plot/a.cpp|const platform::FileLock lock(path);|1"
  "can/a.cpp|std::FILE *f = platform::fopenPath(path, \"ab\");|1"
  "plot/a.cpp|auto f = store::openFile(path, store::Reach::UsersFile);|0"
  "store/a.cpp|QFile f(path); f.open(QIODevice::ReadOnly);|0"
  "app/a.cpp|QFile f(path); f.open(QIODevice::ReadOnly);|1"
  "core/a.cpp|if (!platform::replaceFile(path, bytes, &error)) return false;|1"
  "core/a.cpp|if (!store::replaceUsersFile(path, bytes, &error)) return false;|0"
  "module/a.cpp|std::FILE *f = std::fopen(name, \"r+b\");|1"
  "module/a.cpp|std::FILE *f = store::openForUpdate(path);|0"
  # a member named open or rename is no call
  "recording/import/a.cpp|const int fd = ::open(name, O_RDONLY);|1"
  "plot/a.cpp|    if (::rename(a, b) != 0)|1"
  "recording/format/a.cpp|bool LineReader::open(std::FILE *file)|0"
  "recording/import/a.cpp|if (!renames.rename(from, to))|0"
)
for c in "${store_cases[@]}"; do
  IFS='|' read -r file text fails <<<"$c"
  rm -rf "$work/tree"
  mkdir -p "$work/tree/$(dirname "$file")"
  printf '%s\n' "$text" >"$work/tree/$file"
  out=$(bash "$script" "$work/tree" 2>&1)
  rc=$?
  if [ "$fails" = 1 ]; then
    if [ "$rc" -eq 0 ] || ! grep -qxF "around the store: $file" <<<"$out"; then
      echo "FAIL: $file with '$text' should be refused:"; echo "$out"; failed=$((failed + 1))
    fi
  elif [ "$rc" -ne 0 ]; then
    echo "FAIL: $file with '$text' should pass:"; echo "$out"; failed=$((failed + 1))
  fi
done
total=$(( ${#cases[@]} + ${#path_cases[@]} + ${#store_cases[@]} ))
echo "$(( total - failed )) passed, $failed failed"
[ "$failed" -eq 0 ]
