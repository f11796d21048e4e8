#!/usr/bin/env bash
# `kitctl monitor --listen` scraped by a real Prometheus server on loopback (1 s scrape
# interval): the downstream rate is read back through Prometheus' query API, follows a change
# on the line, and promtool accepts what /metrics and --metrics-file give.
# Usage: kitctl_prometheus_test.sh SIMULATOR KITCTL
set -u
simulator="$1"
kitctl="$2"

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
source "$(dirname "${BASH_SOURCE[0]}")/simulator.sh"
free_port() { echo $((20000 + RANDOM % 40000)); }

start_simulator "$simulator" 300
started=$?
pids+=("$sim_pid")
[ "$started" = 0 ] || exit 1
cat >"$work/good.ini" <<INI
[Telnet]
IpAddress=127.0.0.1
Port=$port
Login=admin
Password=admin
LoginPattern="Login: "
PasswordPattern="Password: "
PromptPattern="Nodra> "
EnterKey=13
INI

# kitctl serving /metrics; a port that happens to be taken is tried again with another.
for _ in 1 2 3 4 5; do
  mport=$(free_port)
  "$kitctl" monitor --settings "$work/good.ini" --listen "127.0.0.1:$mport" \
    --metrics-file "$work/kitctl.prom" >"$work/monitor.log" 2>&1 &
  mon=$!
  sleep 0.5
  kill -0 "$mon" 2>/dev/null && break
done
pids+=("$mon")
metrics() { curl -fsS "http://127.0.0.1:$mport/metrics"; }
wait_for 'metrics 2>/dev/null | grep -q "^tellura_line_downstream_bytes_per_second 1016000"' 15
scraped=$(metrics 2>&1)
check "/metrics shows the line" "$(grep -q '^tellura_line_downstream_bytes_per_second 1016000$' <<<"$scraped" && grep -q '^# TYPE tellura_line_crc_errors_total counter$' <<<"$scraped" && grep -q '^tellura_monitor_cycles_total [1-9]' <<<"$scraped"; echo $?)" "$scraped $(cat "$work/monitor.log")"
lint=$(promtool check metrics <<<"$scraped" 2>&1)
check "promtool accepts /metrics" "$?" "$lint"
lint=$(promtool check metrics <"$work/kitctl.prom" 2>&1)
check "promtool accepts the metrics file" "$?" "$lint $(cat "$work/kitctl.prom")"
outside=$(curl -sS -o /dev/null -w '%{http_code}' "http://127.0.0.1:$mport/other" 2>&1)
check "only /metrics is served" "$([ "$outside" != 200 ]; echo $?)" "$outside"

# A Prometheus server scraping it every second.
pport=$(free_port)
cat >"$work/prometheus.yml" <<YML
global:
  scrape_interval: 1s
  evaluation_interval: 1s
scrape_configs:
  - job_name: tellura
    static_configs:
      - targets: ['127.0.0.1:$mport']
YML
prometheus --config.file="$work/prometheus.yml" --storage.tsdb.path="$work/tsdb" \
  --web.listen-address="127.0.0.1:$pport" >"$work/prometheus.log" 2>&1 &
pids+=($!)
query() { curl -fsS "http://127.0.0.1:$pport/api/v1/query" --data-urlencode "query=$1"; }
wait_for 'query tellura_line_downstream_bytes_per_second 2>/dev/null | grep -q "\"1016000\""' 30
answer=$(query tellura_line_downstream_bytes_per_second 2>&1)
check "Prometheus reads the downstream rate back" "$(grep -q '"status":"success"' <<<"$answer" && grep -q '"job":"tellura"' <<<"$answer" && grep -q '"1016000"' <<<"$answer"; echo $?)" "$answer $(tail -5 "$work/prometheus.log")"

# The line changes; the next cycles and scrapes carry the new rate.
control "SET downstream 6016" >/dev/null
wait_for 'query tellura_line_downstream_bytes_per_second 2>/dev/null | grep -q "\"752000\""' 20
answer=$(query tellura_line_downstream_bytes_per_second 2>&1)
check "Prometheus follows a rate change" "$(grep -q '"752000"' <<<"$answer"; echo $?)" "$answer"
answer=$(query 'up{job="tellura"}' 2>&1)
check "the scrape target is up" "$(grep -q '"1"\]' <<<"$answer"; echo $?)" "$answer"

checks_summary
