#!/usr/bin/env bash
# The README's tour of kitctl, run as a reader runs it: every "$ " command of its console blocks,
# in order, in a scratch folder, and what each prints compared line by line with the lines the
# README quotes below it ("..." in a quoted line stands for any text). A command ending in "&"
# runs in the background for the rest of the tour. Where the test may, it runs in a network
# namespace of its own, so the tour's fixed loopback ports are free.
# Usage: readme_tour_test.sh README KITCTL_FOLDER
set -u
readme="$1"
folder="$2"

if [ "${TOUR_IN_NAMESPACE:-}" != 1 ] && [ "$(id -u)" = 0 ] && command -v unshare >/dev/null &&
  unshare --net true 2>/dev/null; then
  exec env TOUR_IN_NAMESPACE=1 unshare --net bash -c 'ip link set lo up && exec bash "$0" "$@"' \
    "$0" "$@"
fi

source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
work=$(mktemp -d)
background=()
cleanup() {
  local pid
  for pid in "${background[@]}"; do kill -INT "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
export PATH="$folder:$PATH" TELLURA_STATE_DIR="$work/state" TELLURA_REGISTRY="$work/registry.db"
unset KITCTL_PPP_PASSWORD KITCTL_TELNET_PASSWORD

# The tour's console blocks as "$ command" and expected lines, in order.
tour=$(sed -n '/^<!-- tour:begin -->$/,/^<!-- tour:end -->$/p' "$readme" |
  awk '/^```console$/{inside=1; next} /^```$/{inside=0; print "$ "; next} inside{print}')
commands=$(grep -c '^\$ .' <<<"$tour")
check "the README has a tour of at least eight commands" "$([ "$commands" -ge 8 ]; echo $?)" "$commands commands"
for word in detect "wan po" monitor report metrics; do
  check "the tour shows $word" "$(grep -q "^\\\$ .*$word" <<<"$tour"; echo $?)" "$tour"
done

# matches EXPECTED ACTUAL: the same number of lines, each equal but for "..." wildcards.
matches() {
  local -a want got
  mapfile -t want <<<"$1"
  mapfile -t got <<<"$2"
  [ "${#want[@]}" = "${#got[@]}" ] || return 1
  local i pattern
  for i in "${!want[@]}"; do
    pattern=$(printf '%s' "${want[$i]}" | sed -e 's/[][\.*^$/]/\\&/g' -e 's/\\\.\\\.\\\./.*/g')
    printf '%s\n' "${got[$i]}" | grep -qx -- "$pattern" || return 1
  done
}

cd "$work" || exit 1
command=""
expected=""
n=0
finish() {  # runs $command and compares its output with $expected
  [ -n "$command" ] || return 0
  n=$((n + 1))
  local actual
  if [[ "$command" == *" &" ]]; then
    bash -c "${command% &}" >"$work/bg$n.out" 2>&1 </dev/null &
    background+=($!)
    local lines
    lines=$(grep -c '' <<<"$expected")
    wait_for "[ \"\$(grep -c '' '$work/bg$n.out')\" -ge $lines ]" 20
    actual=$(cat "$work/bg$n.out")
  else
    actual=$(bash -c "$command" 2>&1 </dev/null)
  fi
  check "tour: $command" "$(matches "$expected" "$actual"; echo $?)" "$(printf 'expected:\n%s\nprinted:\n%s' "$expected" "$actual")"
}
while IFS= read -r line; do
  if [[ "$line" == '$ '* ]]; then
    finish
    command="${line#\$ }"
    expected=""
  else
    expected+="${expected:+$'\n'}$line"
  fi
done <<<"$tour"
finish

checks_summary
