#!/usr/bin/env bash
# `kitctl monitor` and `kitctl report` at their edges, as a careless host or a support desk
# meets them: a history that is a pipe, a report of a folder, an alarm program that prints and
# leaves a process behind, a wall clock set back an hour during an outage.
# Usage: kitctl_watch_edges_test.sh SIMULATOR KITCTL CLOCK_SHIFT_LIBRARY
set -u
simulator="$1"
kitctl="$2"
clock_shift="$3"

work=$(mktemp -d)
sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  [ -s "$work/left.pid" ] && kill "$(cat "$work/left.pid")" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
source "$(dirname "${BASH_SOURCE[0]}")/simulator.sh"

start_simulator "$simulator" 300 || exit 1

# Waits up to $2 seconds until $1 (a command) succeeds.
cat >"$work/good.ini" <<INI
[Telnet]
IpAddress=127.0.0.1
Port=$port
LoginPattern="Login: "
PasswordPattern="Password: "
Login=admin
Password=admin
PromptPattern="Nodra> "
CmdAcknoledge=OK
EnterKey=13
INI

# A history that is a pipe is written to, never read: a reader at its other end gets the
# records. (`timeout` only keeps a hang from stopping the test run.)
mkfifo "$work/history.fifo"
(timeout 60 "$kitctl" monitor --settings "$work/good.ini" --cycles 1 --history "$work/history.fifo" \
  >/dev/null 2>"$work/fifo.err"; echo $? >"$work/fifo.rc") &
fifo_pid=$!
timeout 60 cat "$work/history.fifo" >"$work/fifo.out"
wait "$fifo_pid"
check "a history that is a pipe gets the records" "$([ "$(cat "$work/fifo.rc")" = 0 ] && grep -q '"type":"start"' "$work/fifo.out" && grep -q '"type":"cycle"' "$work/fifo.out" && grep -q '"type":"stop"' "$work/fifo.out"; echo $?)" "rc=$(cat "$work/fifo.rc") $(cat "$work/fifo.out" "$work/fifo.err")"

# What is not a regular file is no history: refused with 66, never summed up as an empty one.
mkdir "$work/folder"
out=$(timeout 60 "$kitctl" report "$work/folder" 2>&1)
rc=$?
check "report of a folder is refused (66)" "$([ $rc = 66 ] && ! grep -q 'No monitoring cycles' <<<"$out"; echo $?)" "rc=$rc $out"
out=$(timeout 60 "$kitctl" report "$work/history.fifo" 2>&1)
rc=$?
check "report of a pipe is refused (66)" "$([ $rc = 66 ]; echo $?)" "rc=$rc $out"

# The alarm program prints a line and leaves a long sleep behind. kitctl's --json output
# stays JSON, nothing the program started outlives the watch, and a pipeline reading kitctl's
# output ends with kitctl.
cat >"$work/on-alarm" <<SH
#!/bin/sh
echo "printed by the alarm program"
sleep 150 &
echo \$! >"$work/left.pid"
SH
chmod +x "$work/on-alarm"
# The whole pipeline gets a minute: a process left behind holding kitctl's output open would
# keep it waiting for 150 s, and would still run when it is looked for below.
cat >"$work/pipeline" <<SH
"$kitctl" monitor --settings "$work/good.ini" --json --cycles 2 \\
  --alarm 'downstream>0' --on-alarm "$work/on-alarm" 2>"$work/alarm.err" | cat >"$work/alarm.out"
exit \${PIPESTATUS[0]}
SH
# (--foreground: at the limit only the pipeline's shell is ended, not what runs in its group.)
timeout --foreground 60 bash "$work/pipeline"
rc=$?
not_json=$(grep -vc '^{.*}$' "$work/alarm.out")
check "the alarm program's output stays out of --json" "$([ "$rc" = 0 ] && [ "$not_json" = 0 ] && grep -q '"event":"alarm_raised"' "$work/alarm.out" && grep -q 'printed by the alarm program' "$work/alarm.err"; echo $?)" "rc=$rc $(cat "$work/alarm.out" "$work/alarm.err")"
left=$(cat "$work/left.pid" 2>/dev/null)
gone=1
for _ in $(seq 100); do
  if [ -n "$left" ] && ! kill -0 "$left" 2>/dev/null; then gone=0; break; fi
  sleep 0.05
done
check "what the alarm program started ends with the watch" "$gone" "pid ${left:-none} still runs"

# A history deleted while the watch runs: the watch goes on in a new file at the path.
"$kitctl" monitor --settings "$work/good.ini" --json --cycles 3 --history "$work/deleted.jsonl" \
  >"$work/deleted.out" 2>&1 &
watch_pid=$!
for _ in $(seq 100); do grep -q '"cycle":1' "$work/deleted.out" && break; sleep 0.1; done
rm -f "$work/deleted.jsonl"
wait "$watch_pid"
rc=$?
check "a history deleted under the watch is followed by a new file" "$([ $rc = 0 ] && grep -q '"type":"stop"' "$work/deleted.jsonl" && ! grep -q '"type":"start"' "$work/deleted.jsonl"; echo $?)" "rc=$rc $(cat "$work/deleted.jsonl" "$work/deleted.out" 2>&1)"

# The wall clock is set back an hour while the modem drops every session: the watch still
# connects again after its pause, the outage alarm still comes, and the outage's length is the
# time that passed, not minus an hour.
echo 0 >"$work/shift"
KITCTL_TEST_CLOCK_SHIFT_FILE="$work/shift" LD_PRELOAD="$clock_shift" \
  "$kitctl" monitor --settings "$work/good.ini" --json --history "$work/clock.jsonl" \
  --alarm 'outage>3s' >"$work/clock.out" 2>"$work/clock.err" &
watch_pid=$!
wait_for 'grep -q "\"cycle\":1" "$work/clock.out"' 15
control "FAULT drop_after_command 1" >/dev/null
wait_for 'grep -q outage_begin "$work/clock.out"' 15
echo -3600 >"$work/shift"
wait_for 'grep -q "\"alarm_raised\".*outage>3s" "$work/clock.out"' 15
control "FAULT clear" >/dev/null
wait_for 'grep -q outage_end "$work/clock.out"' 40
wait_for '[ "$(grep -c "\"cycle\":" "$work/clock.out")" -ge 2 ]' 15
kill -INT "$watch_pid"
wait "$watch_pid"
stamps=$(grep -o '"time":"[^"]*"' "$work/clock.out" | cut -c9-21 | sort -u | wc -l)
duration=$(grep -o '"duration_s":[0-9.e+-]*' "$work/clock.out" | head -1 | cut -d: -f2)
check "a clock set back during an outage: the alarm comes and the watch connects again" "$([ "$stamps" -ge 2 ] && grep -q '"alarm_raised".*outage>3s' "$work/clock.out" && grep -q outage_end "$work/clock.out" && [ "$(grep -c '"cycle":' "$work/clock.out")" -ge 2 ]; echo $?)" "$(cat "$work/clock.out" "$work/clock.err")"
check "the outage lasted the time that passed" "$(awk -v d="${duration:--1}" 'BEGIN { exit !(d > 0 && d < 120) }'; echo $?)" "duration_s=${duration:-none}"
out=$("$kitctl" report "$work/clock.jsonl" 2>&1)
check "the report of that history shows no negative outage" "$(grep -q '^Outages: *1, [0-9]' <<<"$out"; echo $?)" "$out"

checks_summary
