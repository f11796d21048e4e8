#!/usr/bin/env bash
# kitctl's answers to what cannot be right: refusals before the modem is touched, exit codes by
# one rule (64 usage, 66 unreadable input, 69 unavailable service, 73 output that cannot be
# made), results in words, and the settings file it documents.
# Usage: kitctl_answers_test.sh native|wine SIMULATOR KITCTL...
set -u
mode="$1"
simulator="$2"
shift 2
kitctl=("$@")

work=$(mktemp -d)
export TELLURA_STATE_DIR="$work/state" TELLURA_REGISTRY="$work/registry.db"
unset KITCTL_PPP_PASSWORD KITCTL_TELNET_PASSWORD
sim_pid=""
blocker=""
cleanup() {
  [ -n "$blocker" ] && kill "$blocker" 2>/dev/null && wait "$blocker" 2>/dev/null
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
source "$(dirname "${BASH_SOURCE[0]}")/simulator.sh"

# Runs kitctl with no terminal and nothing on standard input; output in $out, exit code in $rc.
# A refusal must come at once: the time limit only keeps a hang from stalling the run.
run() {
  out=$(timeout 60 "${kitctl[@]}" "$@" 2>&1 </dev/null)
  rc=$?
}

start_simulator "$simulator" 300 || exit 1

# The example settings file is a working one once pointed at the modem.
run settings --example
example="$out"
check "settings --example prints every section" "$([ $rc = 0 ] && grep -q '^\[RouterType\]' <<<"$out" && grep -q '^\[RouterConfig\]' <<<"$out" && grep -q '^\[Telnet\]' <<<"$out"; echo $?)" "rc=$rc $out"
check "every key of the example has a comment above it" "$(awk '/^[A-Za-z]+=/{ if (prev !~ /^;/) bad=1 } {prev=$0} END{exit bad}' <<<"${example//$'\r'/}"; echo $?)" "$example"
sed -e "s/^IpAddress=.*/IpAddress=127.0.0.1\r/" -e "s/^Port=.*/Port=$port\r/" <<<"$example" >"$work/good.ini"
good=$(host_path "$work/good.ini")
run wifi --settings "$good"
check "the example, pointed at the modem, reads the wireless settings" "$([ $rc = 0 ] && grep -q 'SSID' <<<"$out"; echo $?)" "rc=$rc $out"
run settings --check "$good"
check "settings --check passes a complete file" "$([ $rc = 0 ]; echo $?)" "rc=$rc $out"

# A file that lacks what a session needs: each missing key is named at once, nothing is sent.
grep -v -e '^PromptPattern=' -e '^IpAddress=' "$work/good.ini" >"$work/lacking.ini"
grep -v -e '^Name=' "$work/good.ini" >"$work/nomodel.ini"
control CLEAR >/dev/null
run monitor --settings "$(host_path "$work/lacking.ini")" --once
check "monitor names the missing keys (66)" "$([ $rc = 66 ] && grep -q 'lacks IpAddress in \[Telnet\].*PromptPattern in \[Telnet\]' <<<"$out"; echo $?)" "rc=$rc $out"
run wifi --settings "$(host_path "$work/lacking.ini")" --address 127.0.0.1
check "wifi with --address names only the prompt (66)" "$([ $rc = 66 ] && grep -q 'lacks PromptPattern' <<<"$out" && ! grep -q 'IpAddress' <<<"$out"; echo $?)" "rc=$rc $out"
run wan po --settings "$(host_path "$work/nomodel.ini")" --user bob --empty-password
check "wan names the missing model (66)" "$([ $rc = 66 ] && grep -q 'lacks Name in \[RouterType\]' <<<"$out"; echo $?)" "rc=$rc $out"
check "nothing reached the modem" "$([ -z "$(control RECEIVED)" ]; echo $?)" "$(control RECEIVED)"

# WAN configuration: what cannot be right is refused with a usage error; the modem is untouched.
control RESET >/dev/null
refusals=(
  "po without a password, no terminal|wan po --settings $good --user bob@isp|no PPP password given"
  "po without --user|wan po --settings $good --empty-password|--user NAME is required"
  "an option po does not use|wan po --settings $good --user bob --vpi 8|--vpi does not apply to \`wan po\`"
  "an option nl does not use|wan nl --settings $good --user bob --isp x --save|--save does not apply"
  "empty-password on generic|wan generic --settings $good --user bob --empty-password|--empty-password does not apply"
  "generic with no password anywhere|wan generic --settings $good --user bob|no PPP password"
)
for row in "${refusals[@]}"; do
  IFS='|' read -r name words expect <<<"$row"
  # shellcheck disable=SC2086
  run $words
  check "refused: $name (64)" "$([ $rc = 64 ] && grep -qF -- "$expect" <<<"$out" && ! grep -q 'done (result 0)' <<<"$out"; echo $?)" "rc=$rc $out"
done
out=$(KITCTL_PPP_PASSWORD= timeout 60 "${kitctl[@]}" wan po --settings "$good" --user bob <<<"" 2>&1)
rc=$?
check "refused: an empty password typed (64)" "$([ $rc = 64 ] && grep -q 'PPP password is empty' <<<"$out"; echo $?)" "rc=$rc $out"
state=$(control STATE)
check "the modem holds no PPPoA user after the refusals" "$(! grep -q '^pppoa.user=bob' <<<"$state"; echo $?)" "$state"
run wan po --settings "$good" --user bob@isp --empty-password
state=$(control STATE)
check "--empty-password configures an empty password, as asked" "$([ $rc = 0 ] && grep -q '^pppoa.user=bob@isp' <<<"$state" && grep -q '^pppoa.password_length=0' <<<"$state"; echo $?)" "rc=$rc $out $state"
out=$(KITCTL_PPP_PASSWORD=secret-7 timeout 60 "${kitctl[@]}" wan po --settings "$good" --user "" 2>&1 </dev/null)
rc=$?
check "--user \"\" configures an empty user, as asked" "$([ $rc = 0 ] && grep -q '^pppoa.user=$' <<<"$(control STATE)"; echo $?)" "rc=$rc $out"

# A failed session names the address and port it tried and the last stage it reached; the check
# that finds the stage sends no command, and no secret reaches the output.
sed -e "s/^Password=.*/Password=not-the-password\r/" "$work/good.ini" >"$work/badpass.ini"
sed -e "s/^Port=.*/Port=1\r/" "$work/good.ini" >"$work/refused.ini"
sed -e "s/^PasswordPattern=.*/PasswordPattern=Passphrase:\r/" "$work/good.ini" >"$work/nopassprompt.ini"
# Each row: name | simulator fault (or -) | settings file | command | exit code | stage words.
stages=(
  "a wrong password|-|badpass.ini|wan po --user u|11|connected, login prompt seen, user name sent, password sent, prompt not seen"
  "nothing listening|-|refused.ini|wifi|9|last stage reached: not connected"
  "a peer that accepts and never prompts|no_login|good.ini|wifi|11|connected, no login prompt seen"
  "a password prompt the file does not know|-|nopassprompt.ini|wan po --user u|11|connected, login prompt seen, user name sent, no password prompt seen"
  "a modem that goes silent after a command|silence_after_command=1|good.ini|wifi|11|connected, login prompt seen, user name sent, password sent, prompt seen"
)
for row in "${stages[@]}"; do
  IFS='|' read -r name fault file words code expect <<<"$row"
  control RESET >/dev/null
  control CLEAR >/dev/null
  [ "$fault" = - ] || control "FAULT $fault" >/dev/null
  target_port=$port
  [ "$file" = refused.ini ] && target_port=1
  # shellcheck disable=SC2086
  out=$(KITCTL_PPP_PASSWORD=ppp-secret-9 timeout 90 "${kitctl[@]}" $words --settings "$(host_path "$work/$file")" 2>&1 </dev/null)
  rc=$?
  check "$name: the address, the port and the stage ($code)" "$([ $rc = "$code" ] && grep -q "modem at 127.0.0.1:$target_port failed" <<<"$out" && grep -qF -- "$expect" <<<"$out"; echo $?)" "rc=$rc $out"
  check "$name: no secret in the message" "$(! grep -q -e 'not-the-password' -e 'ppp-secret-9' -e 'admin' <<<"$out"; echo $?)" "$out"
  if [ "${fault%%=*}" = silence_after_command ]; then
    # The modem went silent after the library's first command; the check session that found
    # the prompt logged in again and sent nothing more, so the modem holds that one command.
    received=$(control RECEIVED)
    check "$name: the check session sends no command" "$([ "$(grep -c -v -e '^admin$' <<<"$received")" = 1 ]; echo $?)" "received: $received"
  fi
done
control RESET >/dev/null
run wifi --settings "$(host_path "$work/refused.ini")" --address 127.0.0.2
check "the address given on the command line is the one named" "$([ $rc = 9 ] && grep -q 'modem at 127.0.0.2:1 failed' <<<"$out"; echo $?)" "rc=$rc $out"

# Detection: an identifier no adapter has is named at once, long or short.
long_id=$(printf 'x%.0s' $(seq 300))
for id in nosuchdev "$long_id"; do
  run detect --id "$id"
  check "detect --id of no adapter (${#id} characters) is refused at once (64)" "$([ $rc = 64 ] && grep -q 'no adapter has the identifier' <<<"$out"; echo $?)" "rc=$rc $out"
done

# Output files that cannot be made: 73 for each; --cycles 0 is documented.
for option in csv history metrics-file; do
  run monitor --settings "$good" --once --"$option" "$(host_path "$work/no-such-folder/out")"
  check "--$option into a missing folder (73)" "$([ $rc = 73 ]; echo $?)" "rc=$rc $out"
done
run monitor --settings "$good" --cycles 1 --history "$(host_path "$work/one.jsonl")"
run report "$(host_path "$work/one.jsonl")" --svg "$(host_path "$work/no-such-folder/plot.svg")"
check "report --svg into a missing folder (73)" "$([ $rc = 73 ] && grep -q 'cannot write' <<<"$out"; echo $?)" "rc=$rc $out"
run monitor --help
check "--cycles 0 is documented" "$(grep -q 'cycles N.*0, the default: until Ctrl-C' <<<"$out"; echo $?)" "$out"

# /metrics on a port in use: said so, 69; localhost is the loopback address.
for _ in 1 2 3 4 5; do
  busy=$((20000 + RANDOM % 40000))
  "${kitctl[@]}" monitor --settings "$good" --listen "localhost:$busy" >"$work/first.out" 2>&1 </dev/null &
  blocker=$!
  wait_for "curl -fsS --max-time 5 http://127.0.0.1:$busy/metrics 2>/dev/null | grep -q tellura_monitor_cycles_total" 30 && break
  kill "$blocker" 2>/dev/null; wait "$blocker" 2>/dev/null; blocker=""
done
check "--listen localhost:PORT serves /metrics" "$([ -n "$blocker" ]; echo $?)" "$(cat "$work/first.out")"
run monitor --settings "$good" --listen "127.0.0.1:$busy"
check "--listen on a port in use says so (69)" "$([ $rc = 69 ] && grep -q "port $busy is in use" <<<"$out"; echo $?)" "rc=$rc $out"

checks_summary
