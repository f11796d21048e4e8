# The simulated modem for the kitctl test scripts. Sourced, never run; the script sets `work`, its
# scratch folder, first.
# start_simulator PROGRAM LIFETIME: starts it with its port file in $work, sets sim_pid, port and
#   control (its telnet and control ports); fails, showing its log, when it does not start.
# control COMMAND: sends one control command over bash's /dev/tcp, prints the answer's data
#   lines, and is true when the answer ends in OK.
start_simulator() {
  "$1" --port-file "$work/ports" --max-lifetime "$2" >"$work/sim.log" 2>&1 &
  sim_pid=$!
  for _ in $(seq 100); do grep -q '^control_port=' "$work/ports" 2>/dev/null && break; sleep 0.1; done
  port=$(sed -n 's/^port=//p' "$work/ports" 2>/dev/null)
  control=$(sed -n 's/^control_port=//p' "$work/ports" 2>/dev/null)
  if [ -z "$port" ] || [ -z "$control" ]; then
    echo "the simulated modem did not start:"
    cat "$work/sim.log"
    return 1
  fi
}

control() {
  exec 3<>"/dev/tcp/127.0.0.1/$control"
  printf '%s\n' "$1" >&3
  local line status=1
  while IFS= read -r -t 10 line <&3; do
    case "$line" in OK*) status=0; break ;; ERROR*) break ;; +*) echo "${line#+}" ;; esac
  done
  exec 3<&- 3>&-
  return $status
}
