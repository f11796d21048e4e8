#!/bin/sh
# Starts or stops the simulated modem program for a ctest fixture: sim_fixture.sh start|stop PROGRAM PORTFILE
set -u
action="$1"
program="$2"
port_file="$3"
log_file="$port_file.log"

case "$action" in
start)
  if [ ! -x "$program" ]; then
    echo "simulated modem not found: $program (build the native preset first)" >&2
    exit 1
  fi
  # A simulator left over from an interrupted run is ours to end.
  if [ -f "$port_file" ]; then
    old_pid=$(sed -n 's/^pid=//p' "$port_file")
    [ -n "$old_pid" ] && kill "$old_pid" 2>/dev/null
    rm -f "$port_file"
  fi
  # Detached from ctest's pipes (ctest would wait for them); ends by itself after two hours.
  nohup "$program" --port-file "$port_file" --max-lifetime 7200 </dev/null >"$log_file" 2>&1 &
  i=0
  while [ $i -lt 100 ]; do
    if [ -f "$port_file" ]; then
      cat "$port_file"
      exit 0
    fi
    sleep 0.1
    i=$((i + 1))
  done
  echo "the simulated modem did not start; its log:" >&2
  cat "$log_file" >&2
  exit 1
  ;;
stop)
  [ -f "$port_file" ] || exit 0
  pid=$(sed -n 's/^pid=//p' "$port_file")
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null
    i=0
    while kill -0 "$pid" 2>/dev/null && [ $i -lt 50 ]; do
      sleep 0.1
      i=$((i + 1))
    done
  fi
  rm -f "$port_file"
  exit 0
  ;;
*)
  echo "usage: sim_fixture.sh start|stop PROGRAM PORTFILE" >&2
  exit 2
  ;;
esac
