#!/usr/bin/env bash
# `kitctl monitor` as a line watcher, driven as a user drives it against the simulated modem
# whose faults are switched while it watches: one output per cycle, a dropped session and a
# modem restart mid-watch, a counter reset, alarms and their program, Ctrl-C, and the report of
# the history it wrote. Usage: kitctl_watch_test.sh SIMULATOR KITCTL
set -u
simulator="$1"
kitctl="$2"

work=$(mktemp -d)
sim_pid=""
mon_pid=""
cleanup() {
  [ -n "$mon_pid" ] && kill -9 "$mon_pid" 2>/dev/null
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
source "$(dirname "${BASH_SOURCE[0]}")/simulator.sh"

start_simulator "$simulator" 300 || exit 1

cat >"$work/good.ini" <<INI
[RouterType]
Name=NodraV7K8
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

count() { grep -c -- "$1" "$2" 2>/dev/null || true; }
cycles_out() { grep -c '"cycle":' "$work/out.jsonl" 2>/dev/null || true; }

# The alarm program: a plain program run without a shell; it notes its words and variables.
cat >"$work/on-alarm" <<'SH'
#!/bin/sh
printf '%s|%s|%s|%s|%s\n' "$1" "$2" "$KITCTL_ALARM" "$KITCTL_ALARM_STATE" "$KITCTL_ALARM_VALUE" >>"$ALARM_LOG"
SH
chmod +x "$work/on-alarm"
export ALARM_LOG="$work/alarms.log"

# One history file continued across two runs: a first short run, then the long one.
"$kitctl" monitor --settings "$work/good.ini" --once --history "$work/history.jsonl" >/dev/null 2>&1
control CLEAR >/dev/null
"$kitctl" monitor --settings "$work/good.ini" --json --history "$work/history.jsonl" \
  --alarm 'outage>2s' --alarm 'crc_per_min > 100' --on-alarm "$work/on-alarm" \
  >"$work/out.jsonl" 2>"$work/err.log" &
mon_pid=$!

# Three cycles: exactly one output per cycle the modem was asked for.
wait_for '[ "$(cycles_out)" -ge 3 ]' 15
reports=$(control RECEIVED | grep -c '^mon$')
shown=$(cycles_out)
check "one output per monitoring cycle" "$([ "$shown" -ge 3 ] && [ "$reports" -ge "$shown" ] && [ "$reports" -le $((shown + 1)) ]; echo $?)" "shown=$shown mon reports=$reports"

# The modem drops every session for a while: an outage, reconnection attempts, then cycles again.
control "FAULT drop_after_command 1" >/dev/null
wait_for 'grep -q outage_begin "$work/out.jsonl"' 10
sleep 2.5
control "FAULT clear" >/dev/null
wait_for 'grep -q outage_end "$work/out.jsonl"' 20
before=$(cycles_out)
wait_for '[ "$(cycles_out)" -gt "$before" ]' 10
check "a dropped session is an outage and the watch resumes" "$([ "$(count outage_begin "$work/out.jsonl")" = 1 ] && [ "$(count outage_end "$work/out.jsonl")" = 1 ] && [ "$(cycles_out)" -gt "$before" ]; echo $?)" "$(cat "$work/out.jsonl" "$work/err.log")"
check "the reconnection is announced with the session's result" "$(grep -q 'result 11); monitoring starts again in 1 s' "$work/err.log"; echo $?)" "$(cat "$work/err.log")"

# Errors, then the modem restarts: its counters go back, which is no negative increase.
control "SET crc 503" >/dev/null
wait_for 'grep -q "\"crc\":503," "$work/out.jsonl"' 10
control RESET >/dev/null
wait_for '[ "$(count outage_end "$work/out.jsonl")" -ge 2 ] && grep -q counter_reset "$work/out.jsonl"' 20
before=$(cycles_out)
wait_for '[ "$(cycles_out)" -gt "$before" ]' 10
check "the restart's error increase is counted once" "$(grep -q '"crc_delta":500,' "$work/out.jsonl"; echo $?)" "$(grep -o '"crc_delta":[0-9-]*' "$work/out.jsonl" | tr '\n' ' ')"
check "a restart gives a counter reset and no negative delta" "$([ "$(count '"counter_reset"' "$work/out.jsonl")" = 1 ] && ! grep -q '"crc_delta":-' "$work/out.jsonl" && [ "$(grep -o '"crc_delta":[0-9]*' "$work/out.jsonl" | tail -1)" = '"crc_delta":0' ]; echo $?)" "$(grep -o '"crc_delta":[0-9-]*\|counter_reset' "$work/out.jsonl" | tr '\n' ' ')"

# Ctrl-C: the watch ends within a second, and says so in its history.
start=$(date +%s%N)
kill -INT "$mon_pid"
wait "$mon_pid"
rc=$?
took=$((($(date +%s%N) - start) / 1000000))
mon_pid=""
check "Ctrl-C ends the watch within a second (130)" "$([ $rc = 130 ] && [ $took -lt 1500 ]; echo $?)" "rc=$rc took=${took} ms"

# Alarms: each raised once and cleared once, the program run with its words and variables.
check "alarm events: outage raised and cleared once, errors raised once" "$([ "$(count '"alarm_raised"' "$work/out.jsonl")" = 2 ] && [ "$(count '"alarm_cleared"' "$work/out.jsonl")" = 1 ]; echo $?)" "$(grep alarm "$work/out.jsonl")"
expected_alarms="raised|outage>2s|outage>2s|raised|
cleared|outage>2s|outage>2s|cleared|0
raised|crc_per_min>100|crc_per_min>100|raised|500"
got_alarms=$(sed 's/|\([0-9.]*\)$/|\1/' "$work/alarms.log" 2>/dev/null | awk -F'|' 'NR==1 {$5=""} {print}' OFS='|')
check "the alarm program ran once per alarm event with the event's variables" "$([ "$got_alarms" = "$expected_alarms" ]; echo $?)" "$(cat "$work/alarms.log" 2>/dev/null)"

# The history: continued, not overwritten; one record per cycle shown, every line a record.
h="$work/history.jsonl"
check "the history holds both runs" "$([ "$(count '"type":"start"' "$h")" = 2 ] && [ "$(count '"type":"stop"' "$h")" = 2 ] && tail -1 "$h" | grep -q '"reason":"interrupted"'; echo $?)" "$(grep -v '"cycle"' "$h")"
check "one history record per cycle shown" "$([ "$(count '"type":"cycle"' "$h")" = $(( $(cycles_out) + 1 )) ]; echo $?)" "history=$(count '"type":"cycle"' "$h") shown=$(cycles_out)"
check "events carry UTC times, outages their span and result" "$(grep '"event":"outage_end"' "$h" | head -1 | grep -Eq '"time":"20[0-9-]+T[0-9:.]+Z".*"start":"[^"]+Z".*"result":11.*"end":"[^"]+Z","duration_s":[0-9.]+'; echo $?)" "$(grep outage_end "$h")"
gaps=$(awk -F'"time":"' '/"type":"cycle"/ { split($2, a, "\""); t = a[1]; sub(/.*T/, "", t); split(t, p, ":"); s = p[1] * 3600 + p[2] * 60 + p[3]; match($0, /"session_cycle":[0-9]+/); sc = substr($0, RSTART + 16, RLENGTH - 16) + 0; if (sc == last + 1 && sc > 1 && s - prev < 1.5) bad++; prev = s; last = sc } END { print bad + 0 }' "$h")
check "no duplicate cycles: one record per 3 s pause" "$([ "$gaps" = 0 ]; echo $?)" "$gaps cycle records closer than 1.5 s within a session"

# The report and its plot.
out=$("$kitctl" report "$h" --svg "$work/plot.svg" 2>&1)
rc=$?
check "report sums up the outages and the rates" "$([ $rc = 0 ] && grep -q '^Outages: *2,' <<<"$out" && grep -q '^Downstream: *min 8128, mean 8128, max 8128 kbit/s' <<<"$out" && grep -q '^Line up: *100.00 %' <<<"$out"; echo $?)" "$out"
rsvg-convert "$work/plot.svg" -o "$work/plot.png" 2>"$work/rsvg.log"
rc=$?
printf '<svg xmlns="http://www.w3.org/2000/svg" width="960" height="660"><rect width="100%%" height="100%%" fill="white"/></svg>' >"$work/blank.svg"
rsvg-convert "$work/blank.svg" -o "$work/blank.png"
plot_size=$(stat -c %s "$work/plot.png" 2>/dev/null || echo 0)
blank_size=$(stat -c %s "$work/blank.png")
check "the plot renders and is not blank" "$([ $rc = 0 ] && [ "$plot_size" -gt $((blank_size * 4)) ]; echo $?)" "rc=$rc png=$plot_size blank=$blank_size $(cat "$work/rsvg.log")"
[ -n "${KITCTL_KEEP_PLOT:-}" ] && cp "$work/plot.png" "$KITCTL_KEEP_PLOT"

# Ctrl-C while no modem answers at all (between reconnection attempts), and twice at once.
cat >"$work/refused.ini" <<INI
[Telnet]
IpAddress=127.0.0.1
Port=1
Login=admin
Password=admin
PromptPattern="Nodra> "
INI
"$kitctl" monitor --settings "$work/refused.ini" --json >"$work/refused.out" 2>&1 &
mon_pid=$!
wait_for 'grep -q outage_begin "$work/refused.out"' 10
sleep 1.5
start=$(date +%s%N)
kill -INT "$mon_pid"
wait "$mon_pid"
rc=$?
took=$((($(date +%s%N) - start) / 1000000))
mon_pid=""
check "a refused connection is an outage with result 9, and Ctrl-C ends the retries" "$([ $rc = 130 ] && [ $took -lt 1500 ] && grep -q '"event":"outage_begin".*"result":9' "$work/refused.out" && [ "$(count outage_begin "$work/refused.out")" = 1 ]; echo $?)" "rc=$rc took=$took $(cat "$work/refused.out")"

# A connection attempt that hangs: a listener whose queue is full never completes a connect.
# Ctrl-C still ends the watch within a second, and a second Ctrl-C ends it at once.
perl -e 'use Socket; $| = 1; socket(S, PF_INET, SOCK_STREAM, 0) or die; bind(S, sockaddr_in(0, inet_aton("127.0.0.1"))) or die; listen(S, 0) or die; my ($p) = sockaddr_in(getsockname(S)); print "$p\n"; sleep 120;' >"$work/full.port" 2>/dev/null &
full_pid=$!
wait_for '[ -s "$work/full.port" ]' 5
full_port=$(cat "$work/full.port")
holders=()
for _ in 1 2 3; do
  (exec 3<>"/dev/tcp/127.0.0.1/$full_port"; exec sleep 60) >/dev/null 2>&1 &
  holders+=($!)
done
sleep 0.5
sed "s/^Port=1$/Port=$full_port/" "$work/refused.ini" >"$work/hanging.ini"
for presses in 1 2; do
  "$kitctl" monitor --settings "$work/hanging.ini" >"$work/hanging.out" 2>&1 &
  mon_pid=$!
  sleep 1.5
  start=$(date +%s%N)
  kill -INT "$mon_pid"
  if [ "$presses" = 2 ]; then sleep 0.1; kill -INT "$mon_pid" 2>/dev/null; fi
  wait "$mon_pid"
  rc=$?
  took=$((($(date +%s%N) - start) / 1000000))
  mon_pid=""
  limit=$([ "$presses" = 1 ] && echo 1500 || echo 600)
  check "Ctrl-C x$presses during a hanging connection attempt ends the watch in time (130)" "$([ $rc = 130 ] && [ $took -lt "$limit" ]; echo $?)" "rc=$rc took=$took ms (limit $limit) $(cat "$work/hanging.out")"
done
kill "$full_pid" "${holders[@]}" 2>/dev/null
wait "$full_pid" "${holders[@]}" 2>/dev/null

# On a terminal the table is redrawn in place, once per cycle, with the increases and the last
# events; elsewhere no cursor sequence is written.
script -qec "\"$kitctl\" monitor --settings \"$work/good.ini\" --cycles 2" /dev/null >"$work/live.out" 2>&1 </dev/null
rc=$?
redraws=$(grep -o $'\x1b\[H\x1b\[2J' "$work/live.out" | wc -l)
check "a terminal gets the table redrawn in place once per cycle" "$([ $rc = 0 ] && [ "$redraws" = 2 ] && grep -q 'CRC errors *3 *+0 this cycle, 0 in the last minute' "$work/live.out" && grep -q '^Last events:' "$work/live.out"; echo $?)" "rc=$rc redraws=$redraws $(cat -v "$work/live.out" | head -40)"
"$kitctl" monitor --settings "$work/good.ini" --cycles 1 >"$work/plain.out" 2>&1 </dev/null
check "plain output has no cursor sequences" "$(! grep -q $'\x1b' "$work/plain.out" && grep -q 'Line status, cycle 1' "$work/plain.out"; echo $?)" "$(cat -v "$work/plain.out")"
check "plain output has the live view's rows, with units" "$(grep -q 'CRC errors *3 *+0 this cycle, 0 in the last minute' "$work/plain.out" && grep -q 'Downstream rate *8128 kbit/s$' "$work/plain.out" && grep -q 'Attenuation *[0-9.]* dB$' "$work/plain.out"; echo $?)" "$(cat -v "$work/plain.out")"

# A noisy answer and unreadable counters, from the simulated modem's faults: noise before the
# answer makes the library's record say DOWN beside a live rate, which is an unreadable record
# and no drop; an oversized answer leaves the counters unread while CRC goes 1000 -> 1100, and
# the next readable cycle (1150) takes the whole increase.
control "FAULT clear" >/dev/null
control "SET crc 1000" >/dev/null
n="$work/noisy.jsonl"
cycles_in() { grep -c '"type":"cycle"' "$n" 2>/dev/null || true; }
"$kitctl" monitor --settings "$work/good.ini" --json --history "$work/noisy-history.jsonl" >"$n" 2>"$work/noisy.err" &
mon_pid=$!
wait_for 'grep -q "\"crc\":1000," "$n"' 20
control "FAULT oversized_report" >/dev/null
wait_for '[ "$(grep -c "\"crc\":null" "$n")" -ge 1 ]' 20
control "SET crc 1100" >/dev/null
wait_for '[ "$(grep -c "\"crc\":null" "$n")" -ge 2 ]' 20
control "FAULT clear" >/dev/null
control "SET crc 1150" >/dev/null
wait_for 'grep -q "\"crc\":1150," "$n"' 20
control "FAULT garbage" >/dev/null
wait_for '[ "$(grep -c "\"adsl\":\"UNREADABLE\"" "$n")" -ge 2 ]' 30
control "FAULT clear" >/dev/null
before=$(cycles_in)
wait_for '[ "$(cycles_in)" -gt "$((before + 1))" ] && grep "\"type\":\"cycle\"" "$n" | tail -1 | grep -q "\"adsl\":\"UP\""' 30
kill -INT "$mon_pid"
wait "$mon_pid"
mon_pid=""
check "errors of unreadable cycles are counted when the counter is read again" "$(grep '"crc":1150,' "$n" | head -1 | grep -q '"crc_delta":150,'; echo $?)" "$(grep -o '"crc":[0-9a-z]*,[^,]*,"crc_delta":[0-9]*' "$n" | tr '\n' ' ')"
check "a noisy answer is unreadable, no line drop" "$(grep -q '"event":"line_unreadable"' "$n" && ! grep -q '"event":"line_down"' "$n" && ! grep -q '"event":"line_up"' "$n"; echo $?)" "$(grep -v '"type":"cycle"' "$n"; grep -o '"adsl":"[A-Z]*"' "$n" | sort | uniq -c)"
out=$("$kitctl" report "$work/noisy-history.jsonl" 2>&1)
check "the report counts no resync, the line up all the time, the errors once" "$(grep -q '^Resyncs: *0$' <<<"$out" && grep -q '^Line up: *100.00 % of the cycles (.* unreadable left out)' <<<"$out" && grep -q '(150 and 0 in all)' <<<"$out"; echo $?)" "$out"

# A modem that falls silent: the outage is dated from the first cycle that did not come (one
# cycle period after the last one), not from when the silent session was given up.
control "FAULT clear" >/dev/null
q="$work/silent.jsonl"
"$kitctl" monitor --settings "$work/good.ini" --json >"$q" 2>"$work/silent.err" &
mon_pid=$!
wait_for '[ "$(grep -c "\"type\":\"cycle\"" "$q")" -ge 2 ]' 20
control "FAULT silence_after_command 1" >/dev/null
wait_for 'grep -q "\"outage_begin\"" "$q"' 60
control "FAULT clear" >/dev/null
kill -INT "$mon_pid"
wait "$mon_pid"
mon_pid=""
ms() { date -d "$1" +%s%3N; }
cycle_times=$(sed -n '/"outage_begin"/q; /"type":"cycle"/ s/.*"time":"\([^"]*\)".*/\1/p' "$q" | tail -2)
last_cycle=$(ms "$(tail -1 <<<"$cycle_times")")
period=$(( last_cycle - $(ms "$(head -1 <<<"$cycle_times")") ))
began=$(ms "$(grep '"outage_begin"' "$q" | head -1 | sed 's/.*"start":"\([^"]*\)".*/\1/')")
reported=$(ms "$(grep '"outage_begin"' "$q" | head -1 | sed 's/.*"time":"\([^"]*\)".*/\1/')")
check "a silent modem's outage begins with the first missed cycle" "$([ "$period" -gt 0 ] && [ $((began - last_cycle)) -ge 0 ] && [ $((began - last_cycle)) -le $((period + 50)) ] && [ "$reported" -gt "$began" ]; echo $?)" "last cycle $last_cycle, period $period ms, outage from $began, reported $reported: $(grep -v '"type":"cycle"' "$q")"

# The modem refuses connections after cycles with the line up: the metrics no longer claim the
# line, its rates or the PPP states, only that the modem is unreachable.
control "FAULT clear" >/dev/null
m="$work/line.prom"
"$kitctl" monitor --settings "$work/good.ini" --metrics-file "$m" >/dev/null 2>"$work/refuse.err" &
mon_pid=$!
wait_for 'grep -q "^tellura_line_up 1$" "$m"' 20
control "FAULT refuse" >/dev/null
control "FAULT drop_after_command 1" >/dev/null
wait_for 'grep -q "^tellura_modem_reachable 0$" "$m"' 30
unreachable=$(cat "$m" 2>/dev/null)
control "FAULT clear" >/dev/null
kill -INT "$mon_pid"
wait "$mon_pid"
mon_pid=""
check "while the modem is unreachable the metrics leave the line out" "$(grep -q '^tellura_modem_reachable 0$' <<<"$unreachable" && ! grep -q '^tellura_line_up ' <<<"$unreachable" && ! grep -q '^tellura_line_downstream_bytes_per_second ' <<<"$unreachable" && ! grep -q '^tellura_ppp_connected' <<<"$unreachable" && grep -q '^tellura_modem_outages_total 1$' <<<"$unreachable"; echo $?)" "$unreachable"

# Without reconnection the watch ends with the session's result, as before.
"$kitctl" monitor --settings "$work/refused.ini" --no-reconnect >"$work/noreconnect.out" 2>&1
rc=$?
check "--no-reconnect ends with the session's result (9)" "$([ $rc = 9 ] && grep -q 'no connection' "$work/noreconnect.out"; echo $?)" "rc=$rc $(cat "$work/noreconnect.out")"

checks_summary
