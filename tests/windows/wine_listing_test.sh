#!/usr/bin/env bash
# How ctest lists a Windows program's tests through Wine: a program that lists them gives its own
# names; one that Wine cannot start is listed as one test, and that test fails when run, so the
# program neither fails every stage at listing time nor passes unnoticed.
# Usage: wine_listing_test.sh WINE_STAGE_COMMAND... -- TEST_PROGRAM.exe
set -uo pipefail
stage=()
while [ "$#" -gt 0 ] && [ "$1" != -- ]; do stage+=("$1"); shift; done
shift
program="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A program that lists its tests: its own names (Windows line ends), no stand-in.
out=$("${stage[@]}" run "$program" --gtest_list_tests 2>"$work/err")
rc=$?
out=$(tr -d '\r' <<<"$out")
[ "$rc" = 0 ] || fail "listing $program exits $rc: $(cat "$work/err")"
grep -q '^[A-Za-z_][A-Za-z0-9_/]*\.$' <<<"$out" || fail "listing $program gives no suite: $out"
! grep -q NotListedUnderWine <<<"$out" || fail "a program that lists its tests got the stand-in"

# A file Wine cannot start, as when it fails to start a program on a busy machine.
printf 'not a program\n' >"$work/broken_test.exe"
out=$("${stage[@]}" run "$work/broken_test.exe" --gtest_list_tests 2>"$work/err")
rc=$?
[ "$rc" = 0 ] || fail "listing a program Wine cannot start fails the listing ($rc)"
[ "$out" = "$(printf 'NotListedUnderWine_broken_test_exe.\n  WholeProgram')" ] ||
  fail "the program that Wine cannot start is not listed as one test: '$out'"
[ "$(grep -c 'listing the tests of .* failed (attempt' "$work/err")" = 3 ] ||
  fail "the listing was not tried three times: $(cat "$work/err")"
"${stage[@]}" run "$work/broken_test.exe" --gtest_filter=NotListedUnderWine_broken_test_exe.WholeProgram \
  >"$work/run" 2>&1
rc=$?
[ "$rc" != 0 ] || fail "the test standing for a program that cannot start passes: $(cat "$work/run")"
grep -q 'could not be listed under Wine' "$work/run" || fail "the stand-in test does not say why it runs"

[ "$failures" = 0 ] && echo "PASS: listing through Wine" || exit 1
