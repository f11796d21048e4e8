#!/usr/bin/env bash
# kitctl as a user runs it: every subcommand against a simulated modem, checked by its output
# and exit code. Usage: kitctl_cli_test.sh native|wine SIMULATOR KITCTL...
set -u
mode="$1"
simulator="$2"
shift 2
kitctl=("$@")

work=$(mktemp -d)
export TELLURA_STATE_DIR="$work/state" TELLURA_REGISTRY="$work/registry.db"
sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
source "$(dirname "${BASH_SOURCE[0]}")/simulator.sh"

# Runs kitctl; its standard output and error land in $out, its exit code in $rc.
run() {
  out=$("${kitctl[@]}" "$@" 2>&1 </dev/null)
  rc=$?
}

# The simulated modem, with a control port this script talks to.
start_simulator "$simulator" 600 || exit 1

settings() {  # settings FILE PORT PASSWORD
  cat >"$1" <<INI
[RouterType]
Name=NodraV7K8
[Telnet]
IpAddress=127.0.0.1
Port=$2
LoginPattern="Login: "
PasswordPattern="Password: "
Login=admin
Password=$3
PromptPattern="Nodra> "
CmdAcknoledge=OK
EnterKey=13
INI
}
settings "$work/good.ini" "$port" admin
settings "$work/badpass.ini" "$port" not-the-password
# Nothing listens on port 1 of the loopback address: the connection is refused at once.
settings "$work/unreachable.ini" 1 admin
good=$(host_path "$work/good.ini")

# Help and usage.
run --help
check "kitctl --help lists the commands" "$([ $rc = 0 ] && grep -q 'monitor' <<<"$out"; echo $?)" "$out"
for sub in adapters detect wan wifi monitor sim demo trace; do
  run "$sub" --help
  check "kitctl $sub --help" "$([ $rc = 0 ] && grep -q "usage: kitctl $sub" <<<"$out"; echo $?)" "$out"
done
run frobnicate
check "an unknown command is a usage error" "$([ $rc = 64 ] && grep -q 'unknown command' <<<"$out"; echo $?)" "$out"
run wan po --settings "$good" --no-such-option
check "an unknown option is a usage error" "$([ $rc = 64 ] && grep -q 'unknown option --no-such-option' <<<"$out"; echo $?)" "$out"
run detect
check "detect without an adapter is a usage error" "$([ $rc = 64 ] && grep -q 'exactly one of' <<<"$out"; echo $?)" "$out"

# An account with neither HOME nor a home in the password database (a service started with a
# clean environment): a clear refusal, and nothing made at the root of the file system.
if [ "$mode" = native ] && [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
  homeless=47311
  while getent passwd "$homeless" >/dev/null; do homeless=$((homeless + 1)); done
  root_before=$(ls -A /)
  out=$(setpriv --reuid="$homeless" --regid="$homeless" --clear-groups \
    env -u HOME -u XDG_STATE_HOME -u XDG_DATA_HOME -u TELLURA_REGISTRY -u TELLURA_STATE_DIR \
    "${kitctl[@]}" trace on 2>&1 </dev/null)
  rc=$?
  check "trace on without a home folder is refused, saying so" \
    "$([ $rc != 0 ] && grep -q 'no home folder' <<<"$out" && [ "$(ls -A /)" = "$root_before" ]; echo $?)" "$rc $out"
fi

# Tracing on for the rest of the run: every session below writes the trace log.
run trace on
check "trace on" "$([ $rc = 0 ] && grep -q 'Telnet trace: on' <<<"$out"; echo $?)" "$out"
trace_log=$(sed -n 's/^Trace log: //p' <<<"$out" | tr -d '\r')
if [ "$mode" = wine ]; then
  trace_log="$WINEPREFIX/drive_c/windows/Taliq.log"
fi
rm -f "$trace_log"

# Configuration: the PO script reaches the modem, the modem holds the new connection, and
# neither password shows anywhere.
control RESET >/dev/null
out=$(KITCTL_PPP_PASSWORD=ppp-secret-42 "${kitctl[@]}" wan po --settings "$good" --user alice@isp 2>&1 </dev/null)
rc=$?
check "wan po configures" "$([ $rc = 0 ] && grep -q 'WAN configuration (po): done (result 0)' <<<"$out"; echo $?)" "$out"
state=$(control STATE)
check "the modem holds the PPPoA profile" "$(grep -q '^pppoa.user=alice@isp' <<<"$state" && grep -q '^pppoa.auth=CHAP' <<<"$state"; echo $?)" "$state"
check "the modem saved" "$(grep -q '^saved=1' <<<"$state" || grep -q '^saved=true' <<<"$state"; echo $?)" "$state"
check "the PPP password reached the modem" "$([ "$(control 'MATCH pppoa.password ppp-secret-42')" = yes ]; echo $?)" "the modem holds another password"
check "no password in kitctl's output" "$(! grep -q 'ppp-secret-42' <<<"$out"; echo $?)" "$out"
check "the session was traced" "$([ -s "$trace_log" ]; echo $?)" "no trace log at $trace_log"
check "no password in the trace log" "$(! grep -qa 'ppp-secret-42' "$trace_log"; echo $?)" "the trace log holds the password"

# The other scripts, each ending in done.
out=$(KITCTL_PPP_PASSWORD=x "${kitctl[@]}" wan generic --settings "$good" --user bob --save 2>&1 </dev/null)
rc=$?
check "wan generic configures" "$([ $rc = 0 ]; echo $?)" "$out"
out=$(KITCTL_PPP_PASSWORD=x "${kitctl[@]}" wan standard --settings "$good" --user carol --vpi 8 --vci 35 --protocol pppoe 2>&1 </dev/null)
rc=$?
check "wan standard configures" "$([ $rc = 0 ]; echo $?)" "$out"
run wan ftp --settings "$good"
check "an unknown configuration is a usage error" "$([ $rc = 64 ]; echo $?)" "$out"

# Wireless settings: the key is masked unless asked for.
run wifi --settings "$good"
check "wifi shows the SSID" "$([ $rc = 0 ] && grep -q 'SSID *Tellura-Home' <<<"$out"; echo $?)" "$out"
check "wifi masks the WEP key" "$(! grep -q '0123456789abcdef' <<<"$out" && grep -q 'WEP key 1 *\*\*\*' <<<"$out"; echo $?)" "$out"
run wifi --settings "$good" --reveal
check "wifi --reveal shows the WEP key" "$([ $rc = 0 ] && grep -q '0123456789abcdef' <<<"$out"; echo $?)" "$out"

# Monitoring: one JSON record, then a CSV history of two cycles.
run monitor --settings "$good" --once --json
check "monitor --once --json: the history's record, numbers as numbers" "$([ $rc = 0 ] && grep -q '^{"type":"cycle","schema":2,' <<<"$out" && grep -q '"adsl":"UP"' <<<"$out" && grep -q '"upstream":1024,' <<<"$out" && grep -q '"crc_per_min":0,' <<<"$out"; echo $?)" "$out"
run monitor --settings "$good" --cycles 2 --interval 500 --csv "$(host_path "$work/history.csv")"
rows=$(wc -l <"$work/history.csv" 2>/dev/null || echo 0)
check "monitor --csv writes a header and one row per cycle" "$([ $rc = 0 ] && [ "$rows" = 3 ] && head -1 "$work/history.csv" | grep -q '^time,adslState'; echo $?)" "rows=$rows $out"
check "monitor shows the table" "$([ $rc = 0 ] && grep -q 'ADSL line *UP' <<<"$out"; echo $?)" "$out"

# The watch's options as both builds take them: a history and a metrics file (written again
# over the first) after two cycles, the report of that history, and the refusals.
run monitor --settings "$good" --cycles 2 --history "$(host_path "$work/watch.jsonl")" --metrics-file "$(host_path "$work/watch.prom")"
check "monitor --history writes start, cycle and stop records" "$([ $rc = 0 ] && [ "$(grep -c '"type":"cycle"' "$work/watch.jsonl")" = 2 ] && head -1 "$work/watch.jsonl" | grep -q '^{"type":"start","schema":2,"time":"[0-9T:.-]*Z"' && tail -1 "$work/watch.jsonl" | grep -q '"type":"stop"'; echo $?)" "rc=$rc $out $(cat "$work/watch.jsonl")"
check "monitor --metrics-file writes the figures" "$(grep -q '^tellura_line_downstream_bytes_per_second 1016000' "$work/watch.prom" && grep -q '^tellura_monitor_cycles_total 2' "$work/watch.prom" && [ ! -e "$work/watch.prom.new" ]; echo $?)" "$(cat "$work/watch.prom" 2>&1)"
run report "$(host_path "$work/watch.jsonl")" --svg "$(host_path "$work/watch.svg")"
check "report sums up a history and draws it" "$([ $rc = 0 ] && grep -q 'Downstream: *min 8128, mean 8128, max 8128 kbit/s' <<<"$out" && grep -q '</svg>' "$work/watch.svg"; echo $?)" "rc=$rc $out"
run report "$(host_path "$work/missing.jsonl")"
check "report of a missing history (66)" "$([ $rc = 66 ]; echo $?)" "rc=$rc $out"
run monitor --settings "$good" --alarm 'crc_per_min>50' --alarm 'snr<5'
check "a bad alarm expression is a usage error (64)" "$([ $rc = 64 ] && grep -q 'bad alarm "snr<5": unknown name snr' <<<"$out"; echo $?)" "rc=$rc $out"
run monitor --settings "$good" --alarm 'outage>1m' --on-alarm "$(host_path "$work/no-such-program")"
check "a missing alarm program is refused before watching (66)" "$([ $rc = 66 ] && grep -q 'alarm program .* does not exist' <<<"$out"; echo $?)" "rc=$rc $out"
run monitor --settings "$good" --listen modem.lan:9100
check "--listen takes a numeric address or localhost only (64)" "$([ $rc = 64 ] && grep -q 'listen takes' <<<"$out"; echo $?)" "rc=$rc $out"

# /metrics in both builds (prometheus-cpp on Linux, kitctl's own responder on Windows), fetched
# from this side: the line's rate, 404 for another path, 405 for another method, a client that
# connects and says nothing does not hold up the next fetch, and promtool takes the text.
metrics_url() { echo "http://127.0.0.1:$mport$1"; }
# prometheus-cpp names no format version; kitctl's own responder does.
content_type='text/plain'
if [ "$mode" = wine ]; then content_type='text/plain; version=0.0.4'; fi
for _ in 1 2 3 4 5; do
  mport=$((20000 + RANDOM % 40000))
  "${kitctl[@]}" monitor --settings "$good" --listen "127.0.0.1:$mport" >"$work/listen.out" 2>"$work/listen.err" </dev/null &
  listener=$!
  for _ in $(seq 200); do
    curl -fsS --max-time 5 "$(metrics_url /metrics)" 2>/dev/null | grep -q '^tellura_line_downstream_bytes_per_second 1016000' && break
    kill -0 "$listener" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$listener" 2>/dev/null && break
  wait "$listener"  # the port was taken: another one
done
scraped=$(curl -sS --max-time 10 -D "$work/listen.head" "$(metrics_url /metrics?name=x)" 2>&1)
check "monitor --listen serves the line on /metrics" "$(grep -q '^tellura_line_downstream_bytes_per_second 1016000$' <<<"$scraped" && grep -q '^# TYPE tellura_monitor_cycles_total counter$' <<<"$scraped" && grep -qi "^Content-Type: $content_type" "$work/listen.head"; echo $?)" "$scraped $(cat "$work/listen.head" "$work/listen.err" 2>&1)"
lint=$(promtool check metrics <<<"$scraped" 2>&1)
check "promtool accepts what /metrics serves" "$?" "$lint"
code=$(curl -sS --max-time 10 -o /dev/null -w '%{http_code}' "$(metrics_url /other)" 2>&1)
check "another path is 404" "$([ "$code" = 404 ]; echo $?)" "$code"
code=$(curl -sS --max-time 10 -o /dev/null -w '%{http_code}' -X DELETE "$(metrics_url /metrics)" 2>&1)
check "another method is refused" "$([ "$code" = 405 ]; echo $?)" "$code"
exec 4<>"/dev/tcp/127.0.0.1/$mport"  # connects and stays silent
sleep 0.5
again=$(curl -sS --max-time 15 "$(metrics_url /metrics)" 2>&1)
exec 4<&- 4>&-
check "a silent client does not stop the next fetch" "$(grep -q '^tellura_line_downstream_bytes_per_second 1016000$' <<<"$again"; echo $?)" "$again"
kill "$listener" 2>/dev/null
wait "$listener" 2>/dev/null

# The watch goes on through a dropped session, in both builds: an outage begins and ends, and
# the watch still shows its three cycles.
"${kitctl[@]}" monitor --settings "$good" --cycles 3 --json >"$work/drop.out" 2>"$work/drop.err" </dev/null &
watcher=$!
for _ in $(seq 150); do grep -q '"cycle":1' "$work/drop.out" 2>/dev/null && break; sleep 0.1; done
control "FAULT drop_after_command 1" >/dev/null
for _ in $(seq 150); do grep -q '"outage_begin"' "$work/drop.out" 2>/dev/null && break; sleep 0.1; done
control "FAULT clear" >/dev/null
for _ in $(seq 300); do kill -0 "$watcher" 2>/dev/null || break; sleep 0.1; done
kill "$watcher" 2>/dev/null
wait "$watcher"
rc=$?
check "monitor reconnects after a dropped session" "$([ $rc = 0 ] && [ "$(grep -c '"cycle":' "$work/drop.out")" = 3 ] && grep -q '"event":"outage_begin".*"result":11' "$work/drop.out" && grep -q '"event":"outage_end"' "$work/drop.out" && grep -q 'monitoring starts again in 1 s' "$work/drop.err"; echo $?)" "rc=$rc $(cat "$work/drop.out" "$work/drop.err")"

# Failures, each with a clear message and its own exit code.
KITCTL_PPP_PASSWORD=x run wan po --settings "$(host_path "$work/badpass.ini")" --user u
check "a wrong telnet password ends the session (11)" "$([ $rc = 11 ] && grep -q 'login refused' <<<"$out"; echo $?)" "rc=$rc $out"
run wifi --settings "$(host_path "$work/unreachable.ini")"
check "an unreachable modem gives no connection (9)" "$([ $rc = 9 ] && grep -q 'no connection' <<<"$out"; echo $?)" "rc=$rc $out"
run monitor --settings "$(host_path "$work/unreachable.ini")" --once --no-reconnect
check "monitoring an unreachable modem (9)" "$([ $rc = 9 ] && grep -q 'no connection' <<<"$out"; echo $?)" "rc=$rc $out"
# --once is one attempt, as a health check needs: no retries (the bound only keeps a fault from
# holding the test up).
out=$(timeout 60 "${kitctl[@]}" monitor --settings "$(host_path "$work/unreachable.ini")" --once 2>&1 </dev/null)
rc=$?
check "monitor --once on an unreachable modem ends with its result (9), no retries" "$([ $rc = 9 ] && grep -q 'no connection' <<<"$out" && ! grep -q 'starts again' <<<"$out"; echo $?)" "rc=$rc $out"

# What a library prints on the standard output ("invalid host ip given" for an address that
# is no address) stays out of kitctl's JSON, CSV and tables, and reaches the error stream as
# a message of its own.
settings "$work/badaddress.ini" "$port" admin
sed -i 's/^IpAddress=.*/IpAddress=999.1.1.1/' "$work/badaddress.ini"
"${kitctl[@]}" monitor --settings "$(host_path "$work/badaddress.ini")" --json >"$work/badaddress.out" 2>"$work/badaddress.err" </dev/null &
watcher=$!
for _ in $(seq 150); do grep -q 'invalid host ip given' "$work/badaddress.out" "$work/badaddress.err" 2>/dev/null && grep -q '"outage_begin"' "$work/badaddress.out" && break; sleep 0.1; done
kill "$watcher" 2>/dev/null
wait "$watcher" 2>/dev/null
not_json=$(grep -cv '^{.*}$' "$work/badaddress.out")
check "a library's console text stays out of --json" "$([ "$not_json" = 0 ] && grep -q '"outage_begin"' "$work/badaddress.out" && grep -q '^kitctl: the library says: invalid host ip given' "$work/badaddress.err"; echo $?)" "$(cat -A "$work/badaddress.out" "$work/badaddress.err" | head -20)"
out=$("${kitctl[@]}" wifi --settings "$(host_path "$work/badaddress.ini")" 2>/dev/null </dev/null)
check "a library's console text stays out of a table" "$(! grep -q 'invalid host ip' <<<"$out"; echo $?)" "$out"
for sub in "wan po --user u" wifi monitor; do
  # shellcheck disable=SC2086
  run $sub --settings "$(host_path "$work/missing.ini")"
  check "$sub with a missing settings file (66)" "$([ $rc = 66 ] && grep -q 'cannot read the settings file' <<<"$out"; echo $?)" "rc=$rc $out"
done
run wan po --settings "$good" --user u --lib-dir "$(host_path "$work")"
check "a missing library (69)" "$([ $rc = 69 ] && grep -q 'cannot load' <<<"$out"; echo $?)" "rc=$rc $out"

# Adapters: whatever this machine has, the listing ends well.
run adapters
check "adapters lists" "$([ $rc = 0 ] && grep -Eq 'INDEX|No Ethernet adapter' <<<"$out"; echo $?)" "rc=$rc $out"

# kitctl's own simulated modem serves a configuration and ends on Ctrl-C.
"${kitctl[@]}" sim --port-file "$(host_path "$work/own.ports")" >"$work/own.log" 2>&1 </dev/null &
own=$!
for _ in $(seq 100); do grep -q '^control_port=' "$work/own.ports" 2>/dev/null && break; sleep 0.1; done
own_port=$(sed -n 's/^port=//p' "$work/own.ports")
settings "$work/own.ini" "${own_port:-1}" admin
out=$(KITCTL_PPP_PASSWORD=x "${kitctl[@]}" wan po --settings "$(host_path "$work/own.ini")" --user dave 2>&1 </dev/null)
rc=$?
check "kitctl sim serves a configuration" "$([ -n "$own_port" ] && [ $rc = 0 ]; echo $?)" "port=$own_port rc=$rc $out $(cat "$work/own.log")"
kill -INT "$own" 2>/dev/null
for _ in $(seq 50); do kill -0 "$own" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$own" 2>/dev/null; then kill "$own"; fi
wait "$own" 2>/dev/null

# The kit's main job from end to end.
run demo --cycles 1
check "demo runs the whole job" "$([ $rc = 0 ] && grep -q 'Demo complete' <<<"$out" && grep -q 'PPPoA profile 0: configured' <<<"$out" && grep -q 'ADSL line *UP' <<<"$out"; echo $?)" "rc=$rc $out"
check "demo shows no password" "$(! grep -q 'demo-ppp-password' <<<"$out"; echo $?)" "$out"

check "no telnet password in the trace log" "$(! grep -qa 'not-the-password' "$trace_log"; echo $?)" "the trace log holds the telnet password"
run trace off
check "trace off" "$([ $rc = 0 ] && grep -q 'Telnet trace: off' <<<"$out"; echo $?)" "$out"

checks_summary
