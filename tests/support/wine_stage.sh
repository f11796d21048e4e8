#!/usr/bin/env bash
# The Wine environment of each Windows test stage, and the commands that prepare it, start a
# program in it and print it. ctest starts every Windows test program through `run`; `./kit`
# and the CTest fixtures use the rest.
#
# usage: wine_stage.sh [--bits 64|32] COMMAND [ARG...]
#   plan                     the stage's prefix, its architecture, the loader and the server
#   check                    fail when the stage pairs its prefix with a server of the other width
#   setup                    make the prefix when it is not ready, start its server, set the
#                            Windows version named in KIT_WINDOWS_VERSION
#   cleanup                  stop the prefix's server
#   run PROGRAM.exe ARG...   start a Windows program in the stage's prefix
#   exec COMMAND ARG...      run a command (a test script) with the stage's environment, the
#                            stage's `wine`, `wineserver`, `wineboot`... first on PATH
#   stages                   the stage table: name, prefix folder below build/, arch, loader bits
#
# The stage is KIT_WINE_STAGE, a name of the table below (test presets set it); without it, the
# default stage of the build whose programs are --bits wide. KIT_WINE_PREFIX names another prefix
# folder for the stage (its architecture stays the stage's).
#
# A prefix is served by the wine server of its own width, whichever loader starts a program in
# it: a 32-bit server refuses a 64-bit prefix ("... is a 64-bit installation, it cannot be used
# with a 32-bit wineserver"), which is what the 32-bit build in the 64-bit prefix (WoW64) meets.
# A prefix is also made (wineboot) by the loader of its own width. The loader that starts the
# stage's programs is the programs' width.
set -euo pipefail
WINE_STAGE_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

# name, prefix folder below build/, prefix architecture, width of the programs (their loader)
wine_stage_table() {
  cat <<'TABLE'
windows               wineprefix                       win64 64
windows-launcher      wineprefix-launcher              win64 64
windows-browser       wineprefix-browser               win64 64
windows-journey       wineprefix-journey               win64 64
windows-setup         wineprefix-setup-windows-win64   win64 64
windows32             wineprefix32                     win32 32
windows32-launcher    wineprefix32-launcher            win32 32
windows32-browser     wineprefix32-browser             win32 32
windows32-journey     wineprefix32-journey             win32 32
wow64                 wineprefix                       win64 32
windows32-versions    wineprefix32-versions            win32 32
windows32-setup       wineprefix-setup-windows32-win32 win32 32
windows32-setup-win64 wineprefix-setup-windows32-win64 win64 32
TABLE
}

wine_stage_die() {
  echo "wine_stage: $*" >&2
  exit 2
}

# wine_loader 64|32: the loader's path. Started directly: Debian's `wine` wrapper goes through
# the 32-bit loader whenever 32-bit Wine is installed, so on a machine that cannot run 32-bit
# programs even a 64-bit program would not start through it.
wine_loader() {
  local name=wine candidate
  [ "$1" = 64 ] && name=wine64
  for candidate in /usr/lib/wine/$name /usr/lib64/wine/$name /opt/wine-stable/bin/$name; do
    [ -x "$candidate" ] && { printf '%s' "$candidate"; return 0; }
  done
  command -v "$name" && return 0
  printf 'no-wine-loader-%s' "$1"
}
# wine_server 64|32: the server's path.
wine_server() {
  local candidate
  for candidate in /usr/lib/wine/wineserver"$1" /usr/lib64/wine/wineserver"$1" \
    /opt/wine-stable/bin/wineserver"$1" /usr/lib/wine/wineserver /opt/wine-stable/bin/wineserver; do
    [ -x "$candidate" ] && { printf '%s' "$candidate"; return 0; }
  done
  command -v wineserver && return 0
  printf 'no-wine-server-%s' "$1"
}
# elf_bits FILE: 32 or 64 from the ELF header's class byte, "?" for anything else.
elf_bits() {
  local class
  class=$(od -An -j4 -N1 -tu1 "$1" 2>/dev/null | tr -d ' ') || class=""
  case "$class" in
    1) echo 32 ;;
    2) echo 64 ;;
    *) echo "?" ;;
  esac
}
arch_bits() { [ "$1" = win64 ] && echo 64 || echo 32; }

# wine_stage_env: exports the stage's WINEPREFIX, WINEARCH, WINELOADER, WINESERVER and the rest.
wine_stage_env() {
  local stage="${KIT_WINE_STAGE:-}" row
  if [ -z "$stage" ]; then
    [ "$WINE_STAGE_BITS" = 32 ] && stage=windows32 || stage=windows
  fi
  row=$(wine_stage_table | awk -v s="$stage" '$1 == s')
  [ -n "$row" ] || wine_stage_die "no Wine stage \"$stage\" (wine_stage.sh stages lists them)"
  local folder arch bits
  read -r _ folder arch bits <<<"$row"
  WINE_STAGE_NAME="$stage"
  export WINEPREFIX="${KIT_WINE_PREFIX:-$WINE_STAGE_ROOT/build/$folder}"
  export WINEARCH="$arch"
  export WINELOADER WINESERVER
  WINELOADER="$(wine_loader "$bits")"
  WINESERVER="$(wine_server "$(arch_bits "$arch")")"
  # The loader of the prefix's own width, for wineboot.
  WINE_PREFIX_LOADER="$(wine_loader "$(arch_bits "$arch")")"
  export WINE_PREFIX_LOADER
  export WINEDEBUG="${WINEDEBUG:--all}"
  export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
  # The test scripts' plain `wine`, `wineserver`, `wineboot`... take the stage's.
  export PATH="$WINE_STAGE_ROOT/tests/support/wine_commands:$PATH"
}

wine_stage_plan() {
  wine_stage_env
  printf 'stage=%s prefix=%s arch=%s loader=%s loader_bits=%s server=%s server_bits=%s\n' \
    "$WINE_STAGE_NAME" "$WINEPREFIX" "$WINEARCH" "$WINELOADER" "$(elf_bits "$WINELOADER")" \
    "$WINESERVER" "$(elf_bits "$WINESERVER")"
}

# The server must be of the prefix's width; the loader of the programs' width is checked by
# Wine itself (a 64-bit loader cannot start a 32-bit program in a 32-bit prefix).
wine_stage_check() {
  wine_stage_env
  local want got
  want=$(arch_bits "$WINEARCH")
  got=$(elf_bits "$WINESERVER")
  if [ "$got" != "$want" ]; then
    echo "wine_stage: stage $WINE_STAGE_NAME serves its $WINEARCH prefix with a $got-bit server ($WINESERVER)" >&2
    return 1
  fi
}

# The prefix's server, persistent and detached from the caller's output: a server spawned by a
# program that ctest started would hold ctest's pipes open and stall it.
start_server() {
  mkdir -p "$WINEPREFIX"
  # Nor may it keep the prefix's lock (descriptor 9) that its maker holds.
  setsid "$WINESERVER" -p </dev/null >/dev/null 2>&1 9>&- || true
}

# A prefix is ready only once its first start completed (a mark file says so): one left half-made
# by a failed or cut-short start is made again from nothing. One maker at a time: ctest lists
# its programs one after another, but two ctest runs, or the fixture and a listing, may meet.
ensure_prefix() {
  mkdir -p "$(dirname "$WINEPREFIX")"
  exec 9>"$WINEPREFIX.lock"
  flock -w 900 9 || wine_stage_die "the prefix $WINEPREFIX stayed locked by another maker"
  if [ -d "$WINEPREFIX" ] && [ ! -f "$WINEPREFIX/.kit-prefix-ready" ]; then
    echo "the wine prefix $WINEPREFIX was not completed: making it again" >&2
    "$WINESERVER" -k >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
  fi
  start_server
  if [ ! -f "$WINEPREFIX/.kit-prefix-ready" ]; then
    echo "creating the wine prefix $WINEPREFIX ($WINEARCH, $WINE_PREFIX_LOADER, $WINESERVER)" >&2
    # wineboot returns once the prefix is set up; the server stays (it was started persistent).
    if ! timeout 600 "$WINE_PREFIX_LOADER" wineboot.exe -i >/dev/null 2>&1 </dev/null 9>&-; then
      echo "wineboot could not make the prefix $WINEPREFIX ($WINEARCH, $WINE_PREFIX_LOADER)" >&2
      exec 9>&-
      return 1
    fi
    touch "$WINEPREFIX/.kit-prefix-ready"
  fi
  exec 9>&-
}

wine_stage_setup() {
  wine_stage_env
  wine_stage_check
  ensure_prefix
  "$WINE_PREFIX_LOADER" wineboot.exe -i >/dev/null 2>&1 </dev/null || true
  if [ -n "${KIT_WINDOWS_VERSION:-}" ]; then
    "$WINE_PREFIX_LOADER" winecfg.exe -v "$KIT_WINDOWS_VERSION" >/dev/null 2>&1 </dev/null ||
      wine_stage_die "winecfg could not set the prefix to $KIT_WINDOWS_VERSION"
  fi
  echo "stage $WINE_STAGE_NAME: prefix $WINEPREFIX ($WINEARCH) ready, server $WINESERVER"
}

wine_stage_cleanup() {
  wine_stage_env
  "$WINESERVER" -k >/dev/null 2>&1 || true
}

# The name ctest gives a program whose tests could not be listed, and the test that stands for
# all of them.
not_listed_suite() {
  local base
  base=$(basename "$1")
  printf 'NotListedUnderWine_%s' "${base//[^A-Za-z0-9_]/_}"
}

# run PROGRAM ARGS: as ctest starts a Windows test program. Wine now and then cannot start a
# program at all on a busy machine; when ctest lists a program's tests that would fail every
# stage, whichever programs the stage runs. So a listing is tried three times; a program that
# never answers is listed as one test that runs the whole program, under the program's own
# labels: it fails (or passes) in the stage that runs that program, retried as the others are.
wine_stage_run() {
  wine_stage_env
  local program="$1"
  shift
  case " $* " in
    *" --gtest_list_tests "*)
      [ -f "$WINEPREFIX/.kit-prefix-ready" ] || ensure_prefix >&2
      local attempt out rc
      for attempt in 1 2 3; do
        rc=0
        out=$("$WINELOADER" "$program" "$@" 2>/dev/null) || rc=$?
        if [ "$rc" = 0 ] && [ -n "$out" ]; then
          printf '%s\n' "$out"
          return 0
        fi
        echo "wine_stage: listing the tests of $program failed (attempt $attempt, exit code $rc)" >&2
        sleep 1
      done
      printf '%s.\n  WholeProgram\n' "$(not_listed_suite "$program")"
      return 0
      ;;
    *"--gtest_filter=$(not_listed_suite "$program").WholeProgram"*)
      echo "the tests of $program could not be listed under Wine: all of them run as this one test"
      exec "$WINELOADER" "$program"
      ;;
  esac
  exec "$WINELOADER" "$program" "$@"
}

WINE_STAGE_BITS=64
if [ "${1:-}" = --bits ]; then
  WINE_STAGE_BITS="$2"
  shift 2
fi
case "${1:-}" in
  plan) wine_stage_plan ;;
  check) wine_stage_check ;;
  setup) wine_stage_setup ;;
  cleanup) wine_stage_cleanup ;;
  run)
    shift
    [ "$#" -ge 1 ] || wine_stage_die "run needs a program"
    wine_stage_run "$@"
    ;;
  exec)
    shift
    [ "$#" -ge 1 ] || wine_stage_die "exec needs a command"
    wine_stage_env
    exec "$@"
    ;;
  stages) wine_stage_table ;;
  *) wine_stage_die "usage: wine_stage.sh [--bits 64|32] plan|check|setup|cleanup|run|exec|stages" ;;
esac
