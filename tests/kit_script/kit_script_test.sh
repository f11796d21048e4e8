#!/usr/bin/env bash
# The stage plan of `./kit test` with stand-in probes, and the real probe's answer.
# Usage: kit_script_test.sh SOURCE_DIR
set -uo pipefail
kit="$1/kit"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Stand-in probes: one the kernel refuses as it refuses a 32-bit program here, one that runs and
# exits as the real probe does, one that runs but gives another code.
printf '#!/bin/sh\necho "cannot execute binary file: Exec format error" >&2\nexit 126\n' >"$work/refused"
printf '#!/bin/sh\nexit 42\n' >"$work/runs"
printf '#!/bin/sh\nexit 0\n' >"$work/wrong-code"
chmod +x "$work"/*

thirty_two_bit=("windows32 tests" "windows32 launcher tests" "windows32 registration browser tests"
  "windows32 journey" "wow64 tests" "windows version tests" "windows32 setup (win32)"
  "windows32 setup (win64)")
no_execution=("windows build" "windows tests" "windows launcher tests"
  "windows registration browser tests" "windows setup (win64)" "windows journey" "windows32 build"
  "windows32 file checks" "native tests" "fuzz targets")

# plan <probe> [VAR=value...]: the summary of a planned run; its exit code in $plan_rc.
plan() {
  local probe="$1"
  shift
  plan_out=$(env KIT_PLAN_ONLY=1 KIT_PROBE_32BIT_PROGRAM="$probe" KIT_REQUIRE_32BIT=0 \
    KIT_KEEP_GOING=0 "$@" \
    bash "$kit" test 2>&1)
  plan_rc=$?
}
# row <stage>: that stage's row of the summary.
row() { grep -F -- "$1 " <<<"$plan_out" | grep -vF -e '=== ' | head -n 1; }
expect_row() { # expect_row <case> <stage> <result pattern>
  local line
  line=$(row "$2")
  grep -qE -- "^$(sed 's/[][()]/\\&/g' <<<"$2") +$3" <<<"$line" || fail "$1: '$2' is not '$3': '$line'"
}

# Case: this machine refuses 32-bit programs. Each 32-bit stage is skipped by name with the reason,
# with one line as it is reached; everything else runs; the run passes.
plan "$work/refused"
[ "$plan_rc" = 0 ] || fail "refused: the plan exits $plan_rc"
for s in "${thirty_two_bit[@]}"; do
  expect_row refused "$s" 'skipped +.*cannot run 32-bit programs \(Exec format error\)'
  [ "$(grep -cF "skipped: $s: needs 32-bit execution" <<<"$plan_out")" = 1 ] ||
    fail "refused: no single line says why '$s' is skipped"
done
for s in "${no_execution[@]}"; do expect_row refused "$s" 'would run'; done

# Case: the same machine with the switch that makes a skip a failure: the first 32-bit stage
# fails, the run stops there and says so, and the summary still lists every stage.
plan "$work/refused" KIT_REQUIRE_32BIT=1
[ "$plan_rc" != 0 ] || fail "required: the plan passes"
expect_row required "windows32 tests" 'failed +.*KIT_REQUIRE_32BIT=1'
expect_row required "windows32 file checks" 'would run'
for s in "${thirty_two_bit[@]:1}" "fuzz targets"; do expect_row required "$s" 'not run'; done

# Case: a machine that runs 32-bit programs runs every stage, and so does the switch there.
for extra in KIT_REQUIRE_32BIT=0 KIT_REQUIRE_32BIT=1; do
  plan "$work/runs" "$extra"
  [ "$plan_rc" = 0 ] || fail "runs ($extra): the plan exits $plan_rc"
  for s in "${thirty_two_bit[@]}" "${no_execution[@]}"; do expect_row "runs ($extra)" "$s" 'would run'; done
done

# Case: a program that starts but does not give the probe's code is no proof.
plan "$work/wrong-code"
expect_row wrong-code "wow64 tests" 'skipped +.*exit code 0'

# Case: every Wine stage says, even where it is skipped, which prefix of which architecture it
# uses, and which loader and server; the loader must be as wide as the stage's programs and the
# server as wide as the prefix (a server of the other width refuses the prefix). The widths are
# read here from the files' own ELF headers; what each stage must be is this table's.
wine_stages=(
  "windows tests|win64|64" "windows launcher tests|win64|64"
  "windows registration browser tests|win64|64" "windows setup (win64)|win64|64"
  "windows journey|win64|64" "windows32 tests|win32|32" "windows32 launcher tests|win32|32"
  "windows32 registration browser tests|win32|32" "windows32 journey|win32|32"
  "wow64 tests|win64|32" "windows version tests|win32|32" "windows32 setup (win32)|win32|32"
  "windows32 setup (win64)|win64|32")
elf_class() { # elf_class FILE: 32 or 64, or what the file is instead
  [ -f "$1" ] || { echo "missing"; return; }
  case "$(od -An -j4 -N1 -tu1 "$1" | tr -d ' ')" in 1) echo 32 ;; 2) echo 64 ;; *) echo "not ELF" ;; esac
}
field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<" $2"; }
wine_installed=0
[ -d /usr/lib/wine ] && wine_installed=1
declare -A arch_of_prefix=()
plan "$work/refused"
for entry in "${wine_stages[@]}"; do
  IFS='|' read -r s want_arch want_bits <<<"$entry"
  line=$(grep -F -- "wine: $s: " <<<"$plan_out" | head -n 1)
  [ -n "$line" ] || { fail "wine plan: '$s' does not say what it uses"; continue; }
  prefix=$(field prefix "$line")
  arch=$(field arch "$line")
  [ "$arch" = "$want_arch" ] || fail "wine plan: '$s' makes a $arch prefix, not $want_arch: $line"
  if [ -n "${arch_of_prefix[$prefix]:-}" ] && [ "${arch_of_prefix[$prefix]}" != "$arch" ]; then
    fail "wine plan: $prefix is ${arch_of_prefix[$prefix]} in one stage and $arch in '$s'"
  fi
  arch_of_prefix[$prefix]="$arch"
  [ "$wine_installed" = 1 ] || continue
  server_bits=$(elf_class "$(field server "$line")")
  loader_bits=$(elf_class "$(field loader "$line")")
  [ "$server_bits" = "${want_arch#win}" ] ||
    fail "wine plan: '$s' serves its $arch prefix with a server that is $server_bits: $line"
  [ "$loader_bits" = "$want_bits" ] ||
    fail "wine plan: '$s' starts its $want_bits-bit programs with a loader that is $loader_bits: $line"
done

# The real probe: an i386 program that, where it runs at all, exits with 42; `./kit probe`
# answers as running it does.
probe_out=$(bash "$kit" probe 2>&1)
probe_rc=$?
program="$1/build/kit-probe/exit42-i386"
[ -x "$program" ] || fail "the probe program was not written"
if command -v file >/dev/null; then
  file -b "$program" | grep -q '^ELF 32-bit LSB executable, Intel 80386' ||
    fail "the probe is not an i386 program: $(file -b "$program")"
fi
"$program" 2>"$work/err"
ran=$?
if [ "$ran" = 42 ]; then
  [ "$probe_rc" = 0 ] || fail "the probe program ran but ./kit probe says no"
else
  grep -q 'Exec format error' "$work/err" || fail "the probe program gave $ran: $(cat "$work/err")"
  [ "$probe_rc" != 0 ] || fail "the probe program cannot run but ./kit probe says yes"
  grep -qF 'cannot run 32-bit programs (Exec format error)' <<<"$probe_out" ||
    fail "./kit probe does not say why: $probe_out"
fi
echo "probe: the i386 program gave $ran; ./kit probe exits $probe_rc"

# The help: every command of the script's dispatch is listed, with exit code 0; an unknown
# command is refused with the same list.
help_out=$(bash "$kit" --help 2>&1)
help_rc=$?
[ "$help_rc" = 0 ] || fail "./kit --help exits $help_rc"
dispatched=$(sed -n '/^case "\$cmd" in$/,/^esac$/p' "$kit" | sed -n 's/^  \([a-z][a-z-]*\)\( |.*\)\{0,1\})\( .*\)\{0,1\}$/\1/p')
[ "$(wc -w <<<"$dispatched")" -ge 10 ] || fail "too few commands found in the dispatch: $dispatched"
for command in $dispatched; do
  grep -qE "^  $command( |$)" <<<"$help_out" || fail "./kit --help does not list $command"
done
grep -q 'DEMO_PACKAGES' <<<"$help_out" || fail "./kit --help does not say what is installed"
unknown_out=$(bash "$kit" frobnicate 2>&1)
unknown_rc=$?
[ "$unknown_rc" = 2 ] && grep -q '^  demo' <<<"$unknown_out" ||
  fail "an unknown command gives $unknown_rc: $unknown_out"

[ "$failures" = 0 ] || exit 1
if [ "$wine_installed" = 0 ]; then
  echo "skipped: Wine is not installed here, so the widths of the stages' loaders and servers were not read"
  exit 77
fi
echo "PASS: stage plan, Wine stages and probe"
