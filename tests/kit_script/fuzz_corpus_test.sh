#!/usr/bin/env bash
# The fuzz targets' kept corpus: one archive per target of tests/fuzz/targets.txt and nothing
# else under tests/fuzz/corpus; each archive unpacks to a flat, non-empty folder of libFuzzer's
# inputs (named by the SHA-1 of their bytes) and is exactly what packing that folder gives, also
# from files of other times, modes and order; the regression inputs are named files of a target.
# Usage: fuzz_corpus_test.sh SOURCE_DIR
set -uo pipefail
src="$1"
archive_tool="$src/tests/fuzz/corpus_archive.sh"
corpus="$src/tests/fuzz/corpus"
regressions="$src/tests/fuzz/regressions"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
export LC_ALL=C

mapfile -t targets < <(grep -v '^#' "$src/tests/fuzz/targets.txt" | awk 'NF { print $1 }')
[ "${#targets[@]}" -ge 1 ] || fail "tests/fuzz/targets.txt names no target"
declare -A is_target=()
for t in "${targets[@]}"; do is_target[$t]=1; done

# Nothing under tests/fuzz/corpus but one archive of each target.
for entry in "$corpus"/* "$corpus"/.[!.]*; do
  [ -e "$entry" ] || continue
  name="${entry##*/}"
  if [ -d "$entry" ]; then
    fail "tests/fuzz/corpus/$name is a folder: the kept corpus is an archive"
  elif [[ "$name" != *.tar.gz ]] || [ -z "${is_target[${name%.tar.gz}]:-}" ]; then
    fail "tests/fuzz/corpus/$name is no archive of a target of targets.txt"
  fi
done

total=0
for t in "${targets[@]}"; do
  archives=("$corpus/$t".*)
  [ -e "${archives[0]}" ] || archives=()
  if [ "${#archives[@]}" != 1 ] || [ "${archives[0]}" != "$corpus/$t.tar.gz" ]; then
    fail "$t: not exactly one archive $t.tar.gz: ${archives[*]##*/}"
    continue
  fi
  archive="$corpus/$t.tar.gz"
  inputs="$work/$t/inputs"
  if ! bash "$archive_tool" unpack "$archive" "$inputs" 2>"$work/err"; then
    fail "$t: the archive does not unpack to a flat folder: $(cat "$work/err")"
    continue
  fi
  count="$(find "$inputs" -type f | wc -l)"
  [ "$count" -gt 0 ] || fail "$t: the archive holds no input"
  total=$((total + count))
  # libFuzzer names a corpus input by the SHA-1 of its bytes; another name is a file that did
  # not come from a merge, or bytes that changed on the way.
  bad_names="$(cd "$inputs" && find . -type f -printf '%P\0' | xargs -0 sha1sum -- |
    awk '{ name = substr($0, 43) } name != $1 { print name }' | head -n 3)"
  [ -z "$bad_names" ] || fail "$t: inputs not named by their SHA-1: $bad_names"

  # Packed again, the same bytes.
  bash "$archive_tool" pack "$inputs" "$work/$t/again.tar.gz" || fail "$t: packing failed"
  cmp -s "$archive" "$work/$t/again.tar.gz" ||
    fail "$t: packing its inputs again gives other bytes than tests/fuzz/corpus/$t.tar.gz"

  # The same inputs written in the other order, with other times and modes: still those bytes.
  other="$work/$t/other"
  mkdir -p "$other"
  (cd "$inputs" && find . -type f -printf '%P\0' | sort -rz | xargs -0 cp -t "$other" --)
  find "$other" -type f -exec chmod 0600 {} + -exec touch -d '2001-02-03 04:05:06' {} +
  touch -d '2011-12-13 14:15:16' "$other"
  bash "$archive_tool" pack "$other" "$work/$t/other.tar.gz" || fail "$t: packing failed"
  cmp -s "$archive" "$work/$t/other.tar.gz" ||
    fail "$t: the files' order, times or modes change the packed bytes"
  # And the list compares the archive and the folder by their inputs.
  [ "$(bash "$archive_tool" list "$archive")" = "$(bash "$archive_tool" list "$other")" ] ||
    fail "$t: the archive and its unpacked inputs list differently"
  rm -rf "${work:?}/$t"
done

# Packing is not blind to content: one input changed gives another archive and another list.
first="${targets[0]}"
if [ -f "$corpus/$first.tar.gz" ]; then
  bash "$archive_tool" unpack "$corpus/$first.tar.gz" "$work/changed"
  one="$(find "$work/changed" -type f | sort | head -n 1)"
  printf 'x' >>"$one"
  bash "$archive_tool" pack "$work/changed" "$work/changed.tar.gz"
  ! cmp -s "$corpus/$first.tar.gz" "$work/changed.tar.gz" ||
    fail "an input changed gives the same archive"
  [ "$(bash "$archive_tool" list "$corpus/$first.tar.gz")" != \
    "$(bash "$archive_tool" list "$work/changed.tar.gz")" ] || fail "an input changed lists the same"
fi

# The regression inputs: folders named after targets, holding named, non-empty input files.
regression_count=0
if [ -d "$regressions" ]; then
  for folder in "$regressions"/*; do
    [ -e "$folder" ] || continue
    t="${folder##*/}"
    if [ ! -d "$folder" ] || [ -z "${is_target[$t]:-}" ]; then
      fail "tests/fuzz/regressions/$t is not a folder of a target of targets.txt"
      continue
    fi
    for f in "$folder"/* "$folder"/.[!.]*; do
      [ -e "$f" ] || continue
      n="${f##*/}"
      if [ ! -f "$f" ] || [ ! -s "$f" ]; then
        fail "regression input $t/$n is not a non-empty file"
      fi
      if ! [[ "$n" =~ ^[a-z0-9][a-z0-9_.-]*$ ]] || [[ "$n" =~ ^[0-9a-f]{40}$ ]]; then
        fail "regression input $t/$n: name it for what it showed (lower case, digits, _ . -)"
      fi
      regression_count=$((regression_count + 1))
    done
  done
fi

[ "$failures" = 0 ] || exit 1
echo "PASS: ${#targets[@]} archives, $total kept inputs, $regression_count regression inputs"
