#!/usr/bin/env bash
# Debian's telnet client logs into the simulated modem program and reads the wireless status.
# Usage: debian_telnet_test.sh PROGRAM WORKDIR. Exit 77 (skipped) when telnet is not installed.
set -u
program="$1"
workdir="$2"
command -v telnet >/dev/null 2>&1 || { echo "telnet is not installed"; exit 77; }
port_file="$workdir/debian_telnet_test.ports"
rm -f "$port_file"
"$program" --port-file "$port_file" --max-lifetime 60 >/dev/null 2>&1 &
sim_pid=$!
trap 'kill $sim_pid 2>/dev/null; wait $sim_pid 2>/dev/null; rm -f "$port_file"' EXIT
for _ in $(seq 50); do [ -f "$port_file" ] && break; sleep 0.1; done
port=$(sed -n 's/^port=//p' "$port_file")
control=$(sed -n 's/^control_port=//p' "$port_file")
[ -n "$port" ] || { echo "the simulator did not start"; exit 1; }

# All input at once: the modem takes the lines in order; the pause lets the answers come back
# before telnet sees the end of its input and closes.
output=$({ printf 'admin\nadmin\nwlan\nstatus\n'; sleep 1; } | timeout 20 telnet 127.0.0.1 "$port" 2>&1)
echo "$output"
fail=0
for expected in "Login: " "Nodra> " "SSID is Tellura-Home" "WPA is Disabled"; do
  case "$output" in
    *"$expected"*) ;;
    *) echo "missing from the telnet session: $expected"; fail=1 ;;
  esac
done

exec 3<>"/dev/tcp/127.0.0.1/$control"
printf 'RECEIVED\nQUIT\n' >&3
received=$(timeout 5 cat <&3)
echo "$received"
[ "$(printf '%s\n' "$received" | head -4 | tr '\n' ' ')" = "+admin +admin +wlan +status " ] ||
  { echo "the modem did not record the four lines"; fail=1; }
exit $fail
