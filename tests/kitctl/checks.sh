# The pass/fail bookkeeping the kitctl test scripts share: `check` records one result,
# `checks_summary` prints the count and fails when any check failed; `wait_for COMMAND SECONDS`
# waits until the command succeeds; `host_path PATH` is a path as kitctl sees it (under Wine,
# which the script's `mode` names, the host's files are on drive Z:). Sourced, never run.
passed=0
failed=0
check() {  # check NAME CONDITION-RESULT DETAIL
  if [ "$2" = 0 ]; then
    passed=$((passed + 1))
    echo "ok   $1"
  else
    failed=$((failed + 1))
    echo "FAIL $1"
    echo "     $3" | head -c 3000
    echo
  fi
}
checks_summary() {
  echo "$passed passed, $failed failed"
  [ "$failed" = 0 ]
}
wait_for() {  # wait_for COMMAND SECONDS: true once COMMAND succeeds, false after SECONDS
  local limit=$(($2 * 10))
  for _ in $(seq "$limit"); do eval "$1" && return 0; sleep 0.1; done
  return 1
}
host_path() { if [ "$mode" = wine ]; then echo "Z:$1"; else echo "$1"; fi; }
