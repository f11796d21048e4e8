#!/usr/bin/env bash
# Startiva started without a display: it ends with exit code 2 and says why on its error output,
# naming the display it could not open; nothing goes to its standard output.
# Usage: no_display_test.sh <Startiva>
set -u
startiva="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# An empty runtime folder of its own: no Wayland socket to be found there, nor a lock.
mkdir -m 700 "$work/runtime"
failures=0

# check <case> <expected text on the error output> <environment assignments>...
check() {
  local name="$1" expected="$2"
  shift 2
  local code=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u GDK_BACKEND XDG_RUNTIME_DIR="$work/runtime" \
    TELLURA_REGISTRY="$work/registry.db" HOME="$work" "$@" \
    "$startiva" -L409 >"$work/out" 2>"$work/err" </dev/null || code=$?
  if [ "$code" -ne 2 ]; then
    echo "FAIL $name: exit code $code, expected 2"; failures=$((failures + 1))
  fi
  if ! grep -qF -- "$expected" "$work/err"; then
    echo "FAIL $name: the error output lacks \"$expected\":"; cat "$work/err"
    failures=$((failures + 1))
  fi
  if [ -s "$work/out" ]; then
    echo "FAIL $name: standard output not empty:"; cat "$work/out"; failures=$((failures + 1))
  fi
}

check "no display set" "no display (DISPLAY and WAYLAND_DISPLAY are not set)"
# A display number whose socket does not exist: a local socket is tried, never the network.
check "a display that is not there" 'cannot open the display ":4711"' DISPLAY=:4711

[ "$failures" -eq 0 ] && echo "PASS" && exit 0
exit 1
