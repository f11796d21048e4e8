#!/usr/bin/env bash
# A fuzz target's kept corpus is one archive, tests/fuzz/corpus/<target>.tar.gz: a flat folder of
# inputs packed so that the same inputs always give the same bytes, whatever their files' times,
# owners, modes or the order they were written in. An unchanged corpus then gives no diff, and a
# changed one changes one file.
#
# usage: corpus_archive.sh pack FOLDER ARCHIVE    FOLDER's inputs into ARCHIVE
#        corpus_archive.sh unpack ARCHIVE FOLDER  FOLDER made afresh, holding ARCHIVE's inputs
#        corpus_archive.sh list FOLDER|ARCHIVE    "sha256  name" of every input, sorted by name:
#                                                 two corpora hold the same inputs when their
#                                                 lists are equal
#
# The archive is a ustar file of the inputs alone (no folder entry), sorted by name in the C
# locale, each with time 0, owner and group 0 without names and mode 0644, compressed by gzip -9
# without a file name or time stamp. Debian's tar and gzip give the same bytes from it on every
# machine.
set -euo pipefail
export LC_ALL=C
unset GZIP TAR_OPTIONS

die() {
  echo "corpus_archive.sh: $*" >&2
  exit 1
}

# check_flat FOLDER: a corpus is regular files only, side by side.
check_flat() {
  [ -d "$1" ] || die "$1 is not a folder"
  local other
  other="$(find "$1" -mindepth 1 ! -type f -print -quit)"
  [ -z "$other" ] || die "$1 holds $other, which is not an input file (a corpus is flat)"
}

pack() {
  local folder="$1" archive="$2" tmp
  check_flat "$folder"
  [ -n "$(find "$folder" -mindepth 1 -print -quit)" ] || die "$folder holds no input"
  tmp="$archive.tmp.$$"
  trap 'rm -f "$tmp"' EXIT
  (cd "$folder" && find . -mindepth 1 -maxdepth 1 -type f -printf '%P\0' | sort -z |
    tar --create --file=- --format=ustar --no-recursion --null --verbatim-files-from \
      --files-from=- --mtime=@0 --owner=0 --group=0 --numeric-owner --mode=0644 \
      --no-acls --no-xattrs --no-selinux) | gzip -9 -n >"$tmp"
  mv -f "$tmp" "$archive"
  trap - EXIT
}

unpack() {
  local archive="$1" folder="$2"
  [ -f "$archive" ] || die "no archive $archive"
  rm -rf "$folder"
  mkdir -p "$folder"
  tar --extract --gzip --file="$archive" --directory="$folder" --no-same-owner \
    --no-same-permissions
  check_flat "$folder"
}

list() {
  local what="$1" folder
  if [ -d "$what" ]; then
    folder="$what"
  else
    scratch="$(mktemp -d)"
    trap 'rm -rf "$scratch"' EXIT
    unpack "$what" "$scratch/inputs"
    folder="$scratch/inputs"
  fi
  check_flat "$folder"
  (cd "$folder" && find . -mindepth 1 -maxdepth 1 -type f -printf '%P\0' | sort -z |
    xargs -0 -r sha256sum --)
}

case "${1:-}" in
  pack)
    [ "$#" = 3 ] || die "usage: pack FOLDER ARCHIVE"
    pack "$2" "$3"
    ;;
  unpack)
    [ "$#" = 3 ] || die "usage: unpack ARCHIVE FOLDER"
    unpack "$2" "$3"
    ;;
  list)
    [ "$#" = 2 ] || die "usage: list FOLDER|ARCHIVE"
    list "$2"
    ;;
  *) die "usage: pack FOLDER ARCHIVE | unpack ARCHIVE FOLDER | list FOLDER|ARCHIVE" ;;
esac
