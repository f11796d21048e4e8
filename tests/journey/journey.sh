#!/usr/bin/env bash
# The subscriber's journey on Linux, end to end: a modem and a PC, each a network namespace of
# this script's own, joined by a veth pair as the cable. The modem runs the simulated telnet
# service, busybox udhcpd (its router option names the modem) and busybox httpd with an access
# log; the PC's adapter starts with a fixed address of another network. Then, as a subscriber
# would see it: the host program's detection switches the adapter to DHCP and finds the modem,
# the launcher opens the modem's page in the desktop's browser, and the host program configures
# the modem and reads its line.
#
# The same journey runs with the Windows build under Wine (--windows): a wineserver of its own,
# started inside the PC's namespace, so that Wine's IP Helper sees the PC's adapter.
#
# Usage: journey.sh [--narrate] [--browser PROGRAM] [--windows WIN_BIN --windows-tools DIR] BIN
#   BIN         the Linux build's programs: kitctl, modem_sim (and for the Linux journey
#               Startiva and the kit's libraries)
#   --windows   the Windows build's programs: kitctl.exe, Startiva.exe and the kit's DLLs, run
#               with Wine's 64-bit loader ($WINELOADER, else wine64) in the prefix $WINEPREFIX,
#               which must be the test's own: the card's keys and a netsh.exe are written there
#   --windows-tools  the test's Windows helpers: card_keys.exe and netsh.exe
#   --browser   the desktop's web browser for the PC: PROGRAM ADDRESS SCREENSHOT TITLE_FILE
#               loads the page, saves a screenshot and its title (the test's WebKitGTK view).
#               Without it the page is fetched as a plain download and its title read from it.
#   --narrate   tell each step in plain words (the demo); without it, one line per check
# JOURNEY_KEEP=1 keeps the run's folder (logs, leases, the screenshot) and names it.
# Exit codes: 0 every check passed, 1 a check failed, 77 namespaces cannot be made here.
set -u

arguments=("$@")
narrate=0
browser=""
winbin=""
wintools=""
while [ $# -gt 1 ]; do
  case "$1" in
    --narrate) narrate=1 ;;
    --browser) browser="$2"; shift ;;
    --windows) winbin="$(cd "$2" && pwd)"; shift ;;
    --windows-tools) wintools="$(cd "$2" && pwd)"; shift ;;
    *) break ;;
  esac
  shift
done
bin="${1:?usage: journey.sh [--narrate] [--browser PROGRAM] [--windows WIN_BIN --windows-tools DIR] BIN}"
bin="$(cd "$bin" && pwd)"
windows=0
[ -n "$winbin" ] && windows=1

# --- Output --------------------------------------------------------------------------------------
failures=0
say() { [ "$narrate" = 1 ] && printf '%s\n' "$*"; return 0; }
# check NAME CONDITION_STATUS DETAIL: one line per check; the detail is shown when it fails.
check() {
  if [ "$2" = 0 ]; then
    [ "$narrate" = 1 ] || echo "ok: $1"
  else
    echo "FAILED: $1"
    [ -n "${3:-}" ] && printf '%s\n' "$3" | sed 's/^/    /'
    failures=$((failures + 1))
  fi
}
skip() { echo "skipped: $*"; exit 77; }
# A step that Wine cannot show: said, not counted as a failure.
not_shown() { echo "not shown under Wine: $*"; }

# --- Can namespaces be made here? ---------------------------------------------------------------
if [ -n "$browser" ] && [ ! -x "$browser" ]; then
  echo "the browser $browser is not there (build the test's page_view first)"
  exit 1
fi
if [ "$windows" = 1 ]; then
  [ -n "$wintools" ] || { echo "--windows needs --windows-tools"; exit 2; }
  [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX/drive_c/windows/system32" ] ||
    { echo "the Windows journey needs WINEPREFIX, a Wine prefix of its own, made"; exit 2; }
  wine_loader="${WINELOADER:-$(command -v wine64 || echo /usr/lib/wine/wine64)}"
fi
for tool in ip busybox mount; do
  command -v "$tool" >/dev/null || skip "the journey needs $tool"
done
for applet in udhcpd udhcpc httpd nc dumpleases wget; do
  busybox --list | grep -qx "$applet" || skip "this busybox has no $applet"
done
# Root makes them directly; elsewhere the script runs itself again as root of a user namespace
# of its own, where the kernel allows one.
if [ "$(id -u)" != 0 ]; then
  if [ "${JOURNEY_IN_USER_NAMESPACE:-0}" = 0 ] && command -v unshare >/dev/null &&
    unshare --user --map-root-user --mount --net true 2>/dev/null; then
    JOURNEY_IN_USER_NAMESPACE=1 exec unshare --user --map-root-user --mount --propagation private \
      "$BASH" "${BASH_SOURCE[0]}" "${arguments[@]}"
  fi
  skip "network namespaces cannot be made here: neither root rights nor user namespaces"
fi

# As root of a user namespace the folder of named namespaces belongs to the real root: a /run of
# this mount namespace's own takes it.
if [ "${JOURNEY_IN_USER_NAMESPACE:-0}" = 1 ]; then
  mount -t tmpfs tmpfs /run 2>/dev/null || skip "no /run of its own in the user namespace"
fi
work="$(mktemp -d)"
chmod 755 "$work"
suffix="$$-$RANDOM"
modem_ns="tellura-modem-$suffix"
pc_ns="tellura-pc-$suffix"
made=()
cleanup() {
  local ns pid
  [ -n "${dhcp_watch:-}" ] && kill "$dhcp_watch" 2>/dev/null
  # The wineserver of the PC's namespace, and the prefix's programs with it.
  [ "$windows" = 1 ] && "${WINESERVER:-wineserver}" -k >/dev/null 2>&1
  for ns in "${made[@]}"; do
    # Whatever still runs in the namespace was started by this script: the modem's services,
    # the DHCP client, the browser.
    for pid in $(ip netns pids "$ns" 2>/dev/null); do kill "$pid" 2>/dev/null; done
  done
  sleep 0.2
  for ns in "${made[@]}"; do
    for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -9 "$pid" 2>/dev/null; done
    ip netns delete "$ns" 2>/dev/null
  done
  if [ "${JOURNEY_KEEP:-0}" = 1 ]; then echo "the run's files are kept in $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

# add_namespace NAME: a named network namespace. In a user namespace `ip netns add` makes it and
# then fails to return to the machine's own network namespace, which it has no rights over.
add_namespace() {
  ip netns add "$1" 2>"$work/netns.err" || [ -e "/run/netns/$1" ] ||
    skip "network namespaces cannot be made here (ip netns add: $(cat "$work/netns.err"))"
  made+=("$1")
}
add_namespace "$modem_ns"
add_namespace "$pc_ns"
in_modem() { ip netns exec "$modem_ns" "$@"; }
in_pc() { ip netns exec "$pc_ns" "$@"; }

# --- The cable and the two ends -----------------------------------------------------------------
modem=10.0.0.1
pool_start=10.0.0.40
pool_end=10.0.0.60
old_address=192.168.1.10
# Made from inside the modem's namespace: a user namespace's root has no rights over the
# machine's own.
in_modem ip link add lan0 type veth peer name eth0 netns "$pc_ns" ||
  skip "a veth pair cannot be made here"
in_modem ip link set lo up
in_modem ip addr add "$modem/24" dev lan0
in_modem ip link set lan0 up
in_pc ip link set lo up
# The PC was set up by hand for another network: a fixed address and gateway.
in_pc ip addr add "$old_address/24" dev eth0
in_pc ip link set eth0 up
in_pc ip route add default via 192.168.1.254 dev eth0
pc_mac=$(in_pc cat /sys/class/net/eth0/address)
pc_index=$(in_pc cat /sys/class/net/eth0/ifindex)
say "The modem and the PC are two network namespaces joined by a virtual cable."
say "The PC's adapter eth0 holds the fixed address $old_address of another network."

# --- The modem's services -----------------------------------------------------------------------
# Line values of this run's own, so that a reading that matches them came from this modem.
upstream=$((512 + RANDOM % 512))
downstream=$((4096 + RANDOM % 4096))
attenuation=$((20 + RANDOM % 30))
crc=$((RANDOM % 50))
ssid="Tellura-$RANDOM"
telnet_password="nodra$RANDOM"
sim_settings=(--set "upstream=$upstream" --set "downstream=$downstream"
  --set "attenuation=$attenuation" --set "crc=$crc" --set "ssid=$ssid"
  --set "password=$telnet_password")

# start_sim NAME: a simulated modem on the modem namespace's loopback; sets NAME_port and
# NAME_control.
start_sim() {
  local name="$1" ports="$work/$1.ports"
  in_modem "$bin/modem_sim" --port-file "$ports" --max-lifetime 600 "${sim_settings[@]}" \
    >"$work/$name.log" 2>&1 &
  for _ in $(seq 100); do grep -q '^control_port=' "$ports" 2>/dev/null && break; sleep 0.1; done
  printf -v "${name}_port" '%s' "$(sed -n 's/^port=//p' "$ports" 2>/dev/null)"
  printf -v "${name}_control" '%s' "$(sed -n 's/^control_port=//p' "$ports" 2>/dev/null)"
  if ! grep -q '^control_port=' "$ports" 2>/dev/null; then
    echo "the simulated modem did not start:"
    cat "$work/$name.log"
    exit 1
  fi
}
# control CONTROL_PORT REQUEST: one request to a simulated modem's control port, its data lines.
control() {
  in_modem bash -c 'exec 3<>"/dev/tcp/127.0.0.1/$0"; printf "%s\n" "$1" >&3
    while IFS= read -r -t 10 line <&3; do
      case "$line" in OK*) exit 0 ;; ERROR*) exit 1 ;; +*) printf "%s\n" "${line#+}" ;; esac
    done; exit 1' "$1" "$2"
}

# The modem's telnet service. The simulated modem only ever listens on a loopback address; in
# the modem's namespace a relay makes it the service on the modem's port 23, as the real modem
# offers it on its LAN side.
start_sim modem
in_modem busybox nc -ll -p 23 -e busybox nc 127.0.0.1 "$modem_port" >/dev/null 2>&1 &

# The DHCP service: leases from the pool, the modem as router.
touch "$work/udhcpd.leases"
cat >"$work/udhcpd.conf" <<EOF
start $pool_start
end $pool_end
interface lan0
lease_file $work/udhcpd.leases
pidfile $work/udhcpd.pid
option subnet 255.255.255.0
option router $modem
option lease 600
EOF
in_modem busybox udhcpd -f "$work/udhcpd.conf" >"$work/udhcpd.log" 2>&1 &

# The modem's page, with an access log (busybox httpd logs each request it serves).
page="nodra.html"
page_title="Nodra V7K8 $RANDOM"
mkdir -p "$work/www"
cat >"$work/www/$page" <<EOF
<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>$page_title</title>
<style>body { background: #1d4f91; color: #ffffff; font: 28px sans-serif; margin: 40px; }</style>
</head><body><h1>$page_title</h1><p>Your modem is ready to be set up.</p></body></html>
EOF
in_modem busybox httpd -f -vv -p "$modem:80" -h "$work/www" 2>"$work/httpd.log" &
for _ in $(seq 50); do
  in_modem busybox nc -w 1 "$modem" 80 </dev/null >/dev/null 2>&1 &&
    in_modem busybox nc -w 1 "$modem" 23 </dev/null >/dev/null 2>&1 && break
  sleep 0.1
done
say "The modem answers: telnet on $modem:23, DHCP for $pool_start-$pool_end, its page at http://$modem/$page."

# --- The PC's tools -----------------------------------------------------------------------------
# The PC has no NetworkManager: an nmcli of the test's own stands in for it, doing what
# NetworkManager does on "nmcli device modify DEV ipv4.method auto|manual ...": it returns at once
# and leaves a DHCP client (busybox udhcpc, a real one) to take a lease in the background, or sets
# the fixed address. It is placed as /usr/bin/nmcli in the PC's mount namespaces only.
mkdir -p "$work/tools" "$work/pc"
cat >"$work/tools/nmcli" <<EOF
#!/bin/sh
[ "\$1 \$2 \$4" = "device modify ipv4.method" ] || exit 2
dev="\$3"
pidfile="$work/pc/udhcpc-\$dev.pid"
[ -f "\$pidfile" ] && kill "\$(cat "\$pidfile")" 2>/dev/null
rm -f "\$pidfile"
ip addr flush dev "\$dev" || exit 1
case "\$5" in
  auto)
    setsid busybox udhcpc -f -i "\$dev" -s "$work/tools/udhcpc-script" -p "\$pidfile" -t 30 -T 1 \\
      </dev/null >>"$work/pc/udhcpc.log" 2>&1 &
    ;;
  manual) ip addr add "\$7" dev "\$dev" || exit 1 ;;
  *) exit 2 ;;
esac
echo "\$*" >>"$work/pc/nmcli.calls"
EOF
cat >"$work/tools/udhcpc-script" <<EOF
#!/bin/sh
# What a DHCP client's script does with the lease: the address for the lease's time, the router.
case "\$1" in
  deconfig) ip addr flush dev "\$interface"; ip link set "\$interface" up ;;
  bound|renew)
    ip addr flush dev "\$interface"
    ip addr add "\$ip/\$mask" dev "\$interface" valid_lft "\$lease" preferred_lft "\$lease"
    [ -n "\$router" ] && ip route replace default via "\${router%% *}" dev "\$interface"
    echo "\$1 \$ip \$router \$lease" >>"$work/pc/leases"
    ;;
esac
exit 0
EOF
chmod 755 "$work/tools/nmcli" "$work/tools/udhcpc-script"
printf '#!/bin/sh\n' >"$work/tools/probe"
chmod 755 "$work/tools/probe"

# The desktop's default handler for http addresses: what the launcher's xdg-open finds in the
# user's mimeapps.list. It notes the address, then hands it to the browser.
mkdir -p "$work/pc/data/applications" "$work/pc/config" "$work/pc/home" "$work/pc/run"
chmod 700 "$work/pc/run"
cat >"$work/tools/open-page" <<EOF
#!/bin/sh
printf '%s\n' "\$1" >>"$work/pc/opened"
browser="$browser"
if [ -n "\$browser" ]; then
  "\$browser" "\$1" "$work/pc/screenshot.png" "$work/pc/title" >"$work/pc/browser.log" 2>&1
else
  busybox wget -q -O "$work/pc/page.html" "\$1" >"$work/pc/browser.log" 2>&1 &&
    sed -n 's:.*<title>\(.*\)</title>.*:\1:p' "$work/pc/page.html" | head -n 1 >"$work/pc/title"
fi
echo \$? >"$work/pc/browser.rc"
EOF
chmod 755 "$work/tools/open-page"
cat >"$work/pc/data/applications/journey-browser.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=Journey browser
Exec=$work/tools/open-page %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;
EOF
printf '[Default Applications]\nx-scheme-handler/http=journey-browser.desktop\n' \
  >"$work/pc/config/mimeapps.list"

# on_pc COMMAND...: runs a program on the PC as its user would: the stand-in nmcli in place, the
# kit's registry store and the desktop's folders of this run.
on_pc() {
  local mount_tools="mount -t overlay overlay -o lowerdir=$work/tools:/usr/bin /usr/bin"
  in_pc env -u BROWSER -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u KDE_FULL_SESSION \
    -u GNOME_DESKTOP_SESSION_ID -u XDG_DATA_DIRS \
    HOME="$work/pc/home" TELLURA_REGISTRY="$work/pc/registry.db" \
    TELLURA_STATE_DIR="$work/pc/state" XDG_RUNTIME_DIR="$work/pc/run" \
    XDG_DATA_HOME="$work/pc/data" XDG_CONFIG_HOME="$work/pc/config" LANG=C.UTF-8 \
    sh -c "$mount_tools && exec \"\$@\"" on_pc "$@"
}
# on_pc_wine PROGRAM.exe ARGS...: a Windows program on the PC, under Wine, with the same desktop;
# its console output with Unix line ends.
on_pc_wine() {
  local rc=0
  wine_pc "$wine_loader" "$@" >"$work/wine.out" 2>&1 || rc=$?
  tr -d '\r' <"$work/wine.out"
  return "$rc"
}
# on_pc_wine_bounded SECONDS PROGRAM.exe ARGS...: the same, stopped after SECONDS.
on_pc_wine_bounded() {
  local limit="$1" rc=0
  shift
  wine_pc timeout "$limit" "$wine_loader" "$@" >"$work/wine.out" 2>&1 || rc=$?
  tr -d '\r' <"$work/wine.out"
  return "$rc"
}
wine_pc() {
  in_pc env -u BROWSER -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u KDE_FULL_SESSION \
    -u GNOME_DESKTOP_SESSION_ID -u XDG_DATA_DIRS \
    XDG_RUNTIME_DIR="$work/pc/run" XDG_DATA_HOME="$work/pc/data" XDG_CONFIG_HOME="$work/pc/config" \
    JOURNEY_NETSH_CALLS="Z:$work/pc/netsh.calls" "$@"
}
if [ "$windows" = 0 ]; then
  on_pc /usr/bin/probe 2>"$work/overlay.err" ||
    skip "the PC's programs cannot be put in place here (overlay mount: $(cat "$work/overlay.err"))"
fi

# The host program and the launcher of the build under test; Windows paths name this machine's
# files through Wine's drive Z:.
if [ "$windows" = 0 ]; then
  kitctl() { on_pc "$bin/kitctl" "$@" --lib-dir "$bin"; }
  startiva() { on_pc timeout "$timeout_startiva" "$bin/Startiva" "$@"; }
  settings_file="$work/pc/CpeCfgV7K8.ini"
  switch_calls="$work/pc/nmcli.calls"
  switch_expected="device modify eth0 ipv4.method auto ipv4.addresses  ipv4.gateway "
  switch_tool="nmcli"
else
  kitctl() { on_pc_wine "$winbin/kitctl.exe" "$@" --lib-dir "Z:$winbin"; }
  startiva() { on_pc_wine_bounded "$timeout_startiva" "$winbin/Startiva.exe" "$@"; }
  settings_file="Z:$work/pc/CpeCfgV7K8.ini"
  switch_calls="$work/pc/netsh.calls"
  switch_expected='netsh.exe interface ip set address "Local Area Connection" dhcp'
  switch_tool="netsh"
fi

# --- 0. Windows: the PC's card as Windows' setup leaves it ----------------------------------------
if [ "$windows" = 1 ]; then
  say ""
  say "0. Windows on the PC: Wine, with a wineserver of its own in the PC's namespace."
  # A wineserver started elsewhere would show another network: the first program below starts
  # one here.
  "${WINESERVER:-wineserver}" -k >/dev/null 2>&1
  # Wine's netsh cannot switch an adapter to DHCP: the test's netsh notes the command, and the
  # test does what Windows does then (the DHCP client asks for a lease). Wine must load this
  # file rather than its own built-in one.
  cp "$wintools/netsh.exe" "$WINEPREFIX/drive_c/windows/system32/netsh.exe" || exit 1
  export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}netsh.exe=n"
  # Wine writes none of the keys that Windows' setup writes for a card; the test writes them
  # (card_keys.exe: the class key, the connection's name "Local Area Connection" and the fixed
  # TCP/IP settings) for the card that Wine's IP Helper shows with the PC's hardware address.
  card=$(on_pc_wine "$wintools/card_keys.exe" "$pc_mac" --keys 2>"$work/card.err")
  read -r pc_index card_guid card_address card_gateway <<<"$card"
  check "Wine's IP Helper shows the PC's card with its fixed address" \
    "$([ "$card_address" = "$old_address" ] && [ "$card_gateway" = 192.168.1.254 ]; echo $?)" \
    "card_keys: $card $(cat "$work/card.err")"
  kitctl adapters >"$work/adapters.out" 2>&1
  # kitctl adapters: the index, the device id and the description the keys give, the address.
  check "Sensat.dll lists the card" \
    "$(grep -E "^ *$pc_index +" "$work/adapters.out" | grep -F 'pci\ven_8086&dev_100e' |
      grep -qF "Intel(R) PRO/1000 MT Network Connection ($old_address)"; echo $?)" \
    "$(cat "$work/adapters.out")"
  say "   Wine's IP Helper shows the card $card_guid (index $pc_index) at $card_address."
  # Windows' DHCP client: once netsh switched the card, a lease is asked for.
  (
    for _ in $(seq 1800); do grep -qi ' dhcp' "$switch_calls" 2>/dev/null && break; sleep 0.1; done
    exec ip netns exec "$pc_ns" busybox udhcpc -f -i eth0 -s "$work/tools/udhcpc-script" -t 30 -T 1 \
      </dev/null >>"$work/pc/udhcpc.log" 2>&1
  ) &
  dhcp_watch=$!
fi

# --- 1. The host program finds the modem --------------------------------------------------------
say ""
say "1. The provider's host program asks Sensat for the modem (kitctl detect --index $pc_index)."
say "   Sensat saves the adapter's settings and switches it to DHCP; a DHCP client asks the modem."
kitctl detect --index "$pc_index" >"$work/detect.out" 2>&1
rc=$?
found=$(sed -n 's/^Modem address: //p' "$work/detect.out")
check "detection returns the modem's address" "$([ $rc = 0 ] && [ "$found" = "$modem" ]; echo $?)" \
  "exit code $rc: $(cat "$work/detect.out")"
check "the switch went through $switch_tool" \
  "$({ tr -d '\r' <"$switch_calls"; } 2>/dev/null | grep -qxF "$switch_expected"; echo $?)" \
  "$(cat "$switch_calls" 2>/dev/null)"
# The address the PC holds now: from the pool, with a lifetime, and in udhcpd's own leases.
# Under Wine, the address is the one Wine's IP Helper reports.
if [ "$windows" = 0 ]; then
  pc_address=$(in_pc ip -4 -o addr show dev eth0 | awk '{ sub("/.*", "", $4); print $4; exit }')
else
  read -r _ _ pc_address pc_gateway <<<"$(on_pc_wine "$wintools/card_keys.exe" "$pc_mac")"
  check "Wine's IP Helper shows the modem as the card's gateway" \
    "$([ "${pc_gateway:-}" = "$modem" ]; echo $?)" "gateway: ${pc_gateway:-none}"
fi
lifetime=$(in_pc ip -4 -o addr show dev eth0 | grep -o 'valid_lft [^ ]*' | head -n 1)
in_modem kill -USR1 "$(cat "$work/udhcpd.pid" 2>/dev/null)" 2>/dev/null
leased=""
for _ in $(seq 50); do
  leased=$(busybox dumpleases -f "$work/udhcpd.leases" 2>/dev/null |
    awk -v mac="$pc_mac" 'tolower($1) == tolower(mac) { print $2 }')
  [ -n "$leased" ] && break
  sleep 0.1
done
[ "$windows" = 1 ] && not_shown "the lease's times: Wine's IP Helper reports no DHCP state for an" \
  "adapter (DhcpEnabled 0, no lease times); the kernel's address lifetime shows the lease"
check "the PC's address came from the modem's DHCP service" \
  "$([ -n "$pc_address" ] && [ "$pc_address" = "$leased" ] && [ "$pc_address" != "$old_address" ] &&
    [ "$lifetime" != "valid_lft forever" ]; echo $?)" \
  "adapter: $pc_address ($lifetime); udhcpd's lease for $pc_mac: ${leased:-none}"
left="${lifetime#valid_lft }"
say "   The PC took the address $pc_address on lease from the modem's DHCP service (${left%sec} s left)."
say "   Sensat returned the modem's address: ${found:-none}."

# --- 2. The launcher opens the modem's page -----------------------------------------------------
say ""
say "2. The subscriber starts Startiva. It finds the modem and opens its page in the browser."
[ -n "$browser" ] ||
  say "   (Here the desktop's handler for web addresses downloads the page instead of a browser.)"
rm -f "$work/pc/opened" "$work/pc/browser.rc"
if [ -n "$browser" ] && [ -z "${DISPLAY:-}" ]; then
  echo "the browser needs a display (DISPLAY is not set)"
  exit 1
fi
# When the modem is not found the launcher shows its failure dialog and waits for the user: the
# run is bounded beyond the detection's own 120 s limit, and a launcher stopped there fails.
timeout_startiva=200
startiva -S"$page" >"$work/startiva.out" 2>&1
rc=$?
check "Startiva ends without an error" "$([ $rc = 0 ]; echo $?)" "exit code $rc: $(cat "$work/startiva.out")"
# xdg-open may still be starting the browser when the launcher has ended; the handler writes
# its exit code last.
if [ "$rc" = 0 ]; then
  for _ in $(seq 1200); do [ -s "$work/pc/browser.rc" ] && break; sleep 0.1; done
fi
opened=$(cat "$work/pc/opened" 2>/dev/null)
check "Startiva opened exactly http://$modem/$page" \
  "$([ "$opened" = "http://$modem/$page" ]; echo $?)" "opened: ${opened:-nothing}"
check "the browser loaded the page" "$([ "$(cat "$work/pc/browser.rc" 2>/dev/null)" = 0 ]; echo $?)" \
  "$(cat "$work/pc/browser.log" 2>/dev/null)"
title=$(cat "$work/pc/title" 2>/dev/null)
check "the page's title is the modem's" "$([ "$title" = "$page_title" ]; echo $?)" "title: $title"
check "the modem's web server served it to the PC (its access log)" \
  "$(grep -q "$pc_address" "$work/httpd.log" && grep -q "url:/$page" "$work/httpd.log"; echo $?)" \
  "$(cat "$work/httpd.log")"
if [ -n "$browser" ]; then
  # A blank picture has one colour; the page shows a coloured background and white text.
  colours=$("$browser" --colours "$work/pc/screenshot.png" 2>&1)
  check "the browser's screenshot is not blank" \
    "$([ "${colours##* }" -gt 2 ] 2>/dev/null; echo $?)" "screenshot: $colours"
fi
say "   Startiva opened: ${opened:-nothing}"
say "   The page fetched over the cable is titled \"$title\"."

# --- 3. The host program configures the modem and watches the line -----------------------------
# The settings file as the provider ships it, naming the modem's address and telnet port.
write_settings() { # write_settings FILE ADDRESS PORT
  printf '[RouterType]\r\nName=NodraV7K8\r\n\r\n[RouterConfig]\r\nProtocol=PPPoA\r\nEncaps=vcmux\r\n\r\n[Telnet]\r\nIpAddress=%s\r\nPort=%s\r\nLoginPattern="Login: "\r\nPasswordPattern="Password: "\r\nLogin=admin\r\nPassword=%s\r\nPromptPattern="Nodra> "\r\nCmdAcknoledge=OK\r\nEnterKey=13\r\n' \
    "$2" "$3" "$telnet_password" >"$1"
}
write_settings "$work/pc/CpeCfgV7K8.ini" "$modem" 23
user="subscriber$RANDOM@tellura"
say ""
say "3. The host program configures the modem over the cable (kitctl wan po, user $user)."
control "$modem_control" CLEAR >/dev/null
KITCTL_PPP_PASSWORD=journey-secret kitctl wan po --settings "$settings_file" --user "$user" \
  >"$work/wan.out" 2>&1
rc=$?
check "wan po configures the modem" \
  "$([ $rc = 0 ] && grep -q 'done (result 0)' "$work/wan.out"; echo $?)" "$(cat "$work/wan.out")"
control "$modem_control" RECEIVED >"$work/received"
# The same command against a second simulated modem on the modem's own loopback: the lines that
# came over the cable are the script's lines, each one.
start_sim reference
write_settings "$work/reference.ini" 127.0.0.1 "$reference_port"
in_modem env TELLURA_REGISTRY="$work/reference.db" TELLURA_STATE_DIR="$work/reference-state" \
  HOME="$work/pc/home" KITCTL_PPP_PASSWORD=journey-secret "$bin/kitctl" wan po --lib-dir "$bin" \
  --settings "$work/reference.ini" --user "$user" >"$work/reference-wan.out" 2>&1
control "$reference_control" RECEIVED >"$work/reference-received"
check "Confyr's script lines reached the modem" \
  "$([ -s "$work/reference-received" ] && grep -q "$user" "$work/received" &&
    diff -q "$work/reference-received" "$work/received" >/dev/null; echo $?)" \
  "$(diff "$work/reference-received" "$work/received" 2>&1 | head -n 40)"
state=$(control "$modem_control" STATE)
check "the modem holds the subscriber's PPPoA profile" \
  "$(grep -qx "pppoa.user=$user" <<<"$state" && grep -qx 'pppoa.configured=1' <<<"$state"; echo $?)" \
  "$state"
say "   The lines the modem received (passwords masked):"
[ "$narrate" = 1 ] && sed "s/$telnet_password/********/g; s/journey-secret/********/g; s/^/     /" "$work/received"
say "   The modem now holds the PPPoA profile of $user."

say ""
say "4. The host program reads the wireless settings (kitctl wifi)."
kitctl wifi --settings "$settings_file" >"$work/wifi.out" 2>&1
rc=$?
check "wifi reads the modem's SSID" \
  "$([ $rc = 0 ] && grep -Eq "^ *SSID +$ssid\$" "$work/wifi.out"; echo $?)" "$(cat "$work/wifi.out")"
say "   SSID: $ssid"

say ""
say "5. The host program watches the line: the first cycle (kitctl monitor --once)."
kitctl monitor --settings "$settings_file" --once --json >"$work/monitor.out" 2>&1
rc=$?
in_modem env TELLURA_REGISTRY="$work/reference.db" TELLURA_STATE_DIR="$work/reference-state" \
  HOME="$work/pc/home" "$bin/kitctl" monitor --lib-dir "$bin" --settings "$work/reference.ini" \
  --once --json >"$work/reference-monitor.out" 2>&1
# field NAME FILE: one field's value of the JSON record, a text or a number.
field() { grep -Eo "\"$1\":(\"[^\"]*\"|[^,}]*)" "$2" | head -n 1 | sed 's/^[^:]*://; s/^"//; s/"$//'; }
fields_of() { # every field but the time, one a line
  sed 's/"time":"[^"]*",//' "$1" | tr ',' '\n'
}
expected="adsl=UP mode=G.DMT upstream=$upstream downstream=$downstream attenuation=$attenuation crc=$crc"
wrong=""
for pair in $expected; do
  [ "$(field "${pair%%=*}" "$work/monitor.out")" = "${pair#*=}" ] || wrong="$wrong ${pair%%=*}"
done
check "the first cycle holds the modem's line values" \
  "$([ $rc = 0 ] && [ -z "$wrong" ]; echo $?)" "wrong:$wrong; $(cat "$work/monitor.out")"
check "the first cycle is field for field the modem's own" \
  "$(diff <(fields_of "$work/reference-monitor.out") <(fields_of "$work/monitor.out") >/dev/null
    echo $?)" "$(diff <(fields_of "$work/reference-monitor.out") <(fields_of "$work/monitor.out"))"
say "   ADSL $(field adsl "$work/monitor.out") ($(field mode "$work/monitor.out")), $(field upstream "$work/monitor.out")/$(field downstream "$work/monitor.out") kbit/s, attenuation $(field attenuation "$work/monitor.out") dB, PPPoA $(field pppoa "$work/monitor.out")."

say ""
if [ "$failures" = 0 ]; then
  say "The journey is complete: lease, modem found, page opened, modem configured, line watched."
  exit 0
fi
echo "$failures check(s) failed"
exit 1
