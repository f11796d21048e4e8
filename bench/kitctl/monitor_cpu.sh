#!/usr/bin/env bash
# CPU of `kitctl monitor` while it watches the simulated modem: user and system time over a
# watch of SECONDS (default 60), as a share of one core. Goal: under 0.5 %.
# Usage: monitor_cpu.sh KITCTL SIMULATOR [SECONDS]
set -eu
kitctl="$1"
simulator="$2"
seconds="${3:-60}"
work=$(mktemp -d)
trap 'kill $sim $mon 2>/dev/null; rm -rf "$work"' EXIT
"$simulator" --port-file "$work/ports" --max-lifetime $((seconds + 60)) >/dev/null 2>&1 &
sim=$!
for _ in $(seq 100); do grep -q '^port=' "$work/ports" 2>/dev/null && break; sleep 0.1; done
port=$(sed -n 's/^port=//p' "$work/ports")
printf '[Telnet]\nIpAddress=127.0.0.1\nPort=%s\nLogin=admin\nPassword=admin\nLoginPattern="Login: "\nPasswordPattern="Password: "\nPromptPattern="Nodra> "\nEnterKey=13\n' "$port" >"$work/s.ini"
"$kitctl" monitor --settings "$work/s.ini" --history "$work/h.jsonl" --csv "$work/h.csv" \
  --alarm 'crc_per_min>50' >/dev/null 2>&1 &
mon=$!
sleep 2
ticks() { awk '{ print $14 + $15 }' "/proc/$mon/stat"; }
before=$(ticks)
sleep "$seconds"
after=$(ticks)
hz=$(getconf CLK_TCK)
cycles=$(grep -c '"type":"cycle"' "$work/h.jsonl")
awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" -v c="$cycles" 'BEGIN {
  printf "kitctl monitor: %.3f s CPU in %d s of watching (%d cycles): %.3f %% of one core\n",
    t / hz, s, c, 100 * t / hz / s }'
