#!/usr/bin/env bash
# The tests' virtual display: a CTest fixture starts it before the first test that needs it and
# stops it after the last one. Its number is fixed per build tree (ctest gives it to every test
# in DISPLAY before any test starts), so the fixture only has to bring the server up.
# usage: test_display.sh start|stop DISPLAY_NUMBER STATE_FOLDER
set -euo pipefail
action="$1" number="$2" state="$3"
pidfile="$state/xvfb-$number.pid"
socket="/tmp/.X11-unix/X$number"

answers() { [ -S "$socket" ] && { [ ! -f "/tmp/.X$number-lock" ] || kill -0 "$(tr -d ' ' <"/tmp/.X$number-lock")" 2>/dev/null; }; }

case "$action" in
  start)
    mkdir -p "$state"
    if answers; then
      echo "display :$number is up already"
      exit 0
    fi
    # A lock left by a server that is gone would make Xvfb refuse the number.
    rm -f "/tmp/.X$number-lock" "$socket"
    # Detached from ctest's pipes, or ctest would wait for the server to end.
    setsid Xvfb ":$number" -screen 0 1024x768x24 -nolisten tcp </dev/null >"$state/xvfb-$number.log" 2>&1 &
    echo $! >"$pidfile"
    for _ in $(seq 100); do
      answers && { echo "display :$number started"; exit 0; }
      kill -0 "$(cat "$pidfile")" 2>/dev/null || break
      sleep 0.1
    done
    echo "the virtual display :$number did not start:" >&2
    cat "$state/xvfb-$number.log" >&2
    exit 1
    ;;
  stop)
    # Only the server this fixture started: one that was up already belongs to someone else.
    if [ -f "$pidfile" ]; then
      kill "$(cat "$pidfile")" 2>/dev/null || true
      rm -f "$pidfile"
    fi
    ;;
  *)
    echo "usage: test_display.sh start|stop DISPLAY_NUMBER STATE_FOLDER" >&2
    exit 2
    ;;
esac
