#!/usr/bin/env bash
# Installs the kit's Debian package, uses it as an ordinary user and as a host program's developer
# would, removes it again and checks that nothing of it is left. All of that happens in a throwaway
# copy of this machine (throwaway_root.sh beside this file): the machine's own packages and files
# are the same afterwards, which the test checks too, and a kit the machine has installed itself
# is no hindrance.
# Usage: deb_install_test.sh PACKAGE.deb   (as root; needs a display in DISPLAY for Startiva)
# Exit code 77: this machine cannot make the throwaway root (the reason is on stderr).
set -euo pipefail

package=tellura-kit
kit_folder="/usr/lib/TALIQ/TALIQ Nodra V7K8"
user=nobody
fail() { echo "FAIL: $*" >&2; exit 1; }
step() { printf -- '--- %s\n' "$*"; }

# What of the machine the package could touch: its package record, every path the package holds
# and the kit folder. Folders the package shares with the system (/usr/bin) count by kind and
# mode only, since other packages change them.
machine_state() { # machine_state PATHS
  local record
  record="$(dpkg-query -W -f='${Version} ${db:Status-Abbrev}' "$package" 2>/dev/null)" ||
    record="unknown to dpkg"
  echo "$package: $record"
  {
    cat "$1"
    if [ -e /usr/lib/TALIQ ]; then find /usr/lib/TALIQ; fi
    find /var/lib/dpkg/info -maxdepth 1 -name "$package.*"
  } | sort -u | while IFS= read -r path; do
    if [ -L "$path" ]; then
      echo "$path -> $(readlink "$path")"
    elif [ -d "$path" ]; then
      stat -c '%n folder %a %U:%G' "$path"
    elif [ -f "$path" ]; then
      stat -c '%n file %a %U:%G %s' "$path" | tr '\n' ' '
      sha256sum <"$path" | cut -d' ' -f1
    elif [ -e "$path" ]; then
      stat -c '%n %F %a %U:%G' "$path"
    else
      echo "$path absent"
    fi
  done
}

if [ "${1:-}" != --in-throwaway-root ]; then
  [ $# = 1 ] || { echo "usage: $0 PACKAGE.deb" >&2; exit 64; }
  [ "$(id -u)" = 0 ] || fail "installing a package needs root"
  deb="$(realpath "$1")"
  here="$(dirname "$(realpath "$0")")"
  outside="$(mktemp -d)"
  trap 'rm -rf "$outside"' EXIT
  # What the test needs inside: the package and this script.
  mkdir "$outside/carry"
  cp "$deb" "$outside/carry/$package.deb"
  cp "$here/deb_install_test.sh" "$outside/carry/"
  dpkg-deb --contents "$deb" | awk '{ $1=$2=$3=$4=$5=""; sub(/^ +/, ""); print }' |
    sed -e 's/^\.//' -e 's/ -> .*$//' -e 's:/$::' | grep . >"$outside/paths"
  machine_state "$outside/paths" >"$outside/machine.before"
  echo "the machine's $(head -n1 "$outside/machine.before")"
  rc=0
  "$here/throwaway_root.sh" "$outside/carry" \
    bash "$outside/carry/deb_install_test.sh" --in-throwaway-root "$outside/carry/$package.deb" ||
    rc=$?
  [ "$rc" != 77 ] || exit 77
  step "the machine itself"
  machine_state "$outside/paths" >"$outside/machine.after"
  if ! diff -u "$outside/machine.before" "$outside/machine.after" >"$outside/machine.diff"; then
    cat "$outside/machine.diff" >&2
    fail "the test changed the machine's own files or packages"
  fi
  echo "the machine's $package and files are as before"
  [ "$rc" = 0 ] || exit "$rc"
  echo "PASS: the package installs, works for $user and leaves nothing behind"
  exit 0
fi

# From here on, in the throwaway root.
deb="$(realpath "$2")"

work="$(mktemp -d)"
chmod 755 "$work"
sim_pid=""
startiva_pid=""
cleanup() {
  local rc=$?
  if [ -n "$startiva_pid" ]; then kill -- -"$startiva_pid" 2>/dev/null || true; fi
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$work"
  exit "$rc"
}
trap cleanup EXIT INT TERM

# A kit that the machine had installed is not in the way: gone here, kept on the machine.
state="$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)"
if [ -n "$state" ] && [ "$state" != not-installed ]; then
  step "purge the machine's $package ($state) in the throwaway root"
  dpkg --purge "$package" || fail "the machine's $package does not purge"
fi

step "contents"
dpkg-deb --contents "$deb" | awk '{ $1=$2=$3=$4=$5=""; sub(/^ +/, ""); print }' >"$work/contents"
for path in \
  "./usr/bin/kitctl -> ../lib/TALIQ/TALIQ Nodra V7K8/kitctl" \
  "./usr/bin/Startiva -> ../lib/TALIQ/TALIQ Nodra V7K8/Startiva" \
  "./usr/bin/Panoryx -> ../lib/TALIQ/TALIQ Nodra V7K8/Panoryx" \
  ./usr/bin/modem_sim \
  ".$kit_folder/Sensat.so" ".$kit_folder/Confyr.so" ".$kit_folder/Tallyr.so" \
  ".$kit_folder/Startiva" ".$kit_folder/Panoryx" ".$kit_folder/kitctl" \
  ./usr/include/tellura/sensat.h ./usr/include/tellura/confyr.h ./usr/include/tellura/tallyr.h \
  ./usr/share/applications/startiva.desktop ./usr/share/man/man1/kitctl.1.gz \
  ./usr/share/doc/tellura-kit/copyright; do
  grep -qxF -- "$path" "$work/contents" || fail "the package lacks $path"
done
grep -qE '^\./usr/lib/[^/]+/pkgconfig/tellura-kit\.pc$' "$work/contents" ||
  fail "the package lacks its pkg-config file"
# The outside libraries' stand-ins and the test programs are not the kit's.
if grep -E 'Locarn|Tidral|_test' "$work/contents"; then fail "test stand-ins in the package"; fi
depends="$(dpkg-deb --field "$deb" Depends)"
echo "Depends: $depends"
for lib in libc6 libstdc++6 libgtk-3-0 libsqlite3-0 libcurl4; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib"
done

step "lintian"
lintian --no-cfg --allow-root "$deb" >"$work/lintian" 2>&1 || true
cat "$work/lintian"
if grep -q '^E:' "$work/lintian"; then fail "lintian reports errors"; fi

step "desktop entry and man page"
dpkg-deb -x "$deb" "$work/unpacked"
desktop-file-validate "$work/unpacked/usr/share/applications/startiva.desktop"
man_warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l \
  "$work/unpacked/usr/share/man/man1/kitctl.1.gz" 2>&1 >"$work/kitctl.txt")"
[ -z "$man_warnings" ] || fail "man page: $man_warnings"
grep -q 'kitctl - command-line host' "$work/kitctl.txt" || fail "man page does not render"

# What exists before the installation (shared folders such as /usr/bin) may stay after it.
sed -e 's/^\.//' -e 's/ -> .*$//' -e 's:/$::' "$work/contents" | grep . >"$work/paths"
while IFS= read -r path; do
  if [ -e "$path" ] || [ -L "$path" ]; then echo "$path"; fi
done <"$work/paths" >"$work/before"

step "dpkg -i"
dpkg -i "$deb"
[ "$(dpkg-query -W -f='${db:Status-Status}' "$package")" = installed ] || fail "not installed"

# An ordinary user with an empty home of its own, a clean environment and a folder far from
# the build tree: what it uses can only come from the package.
home="$work/home"
mkdir -p "$home"
chown "$user" "$home"
as_user() {
  (cd "$home" && runuser -u "$user" -- env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 \
    ${DISPLAY:+DISPLAY="$DISPLAY"} "$@")
}

step "kitctl demo as $user"
as_user kitctl demo --cycles 1 >"$work/demo.txt" 2>&1 || {
  cat "$work/demo.txt"
  fail "kitctl demo failed as $user"
}
cat "$work/demo.txt"
[ -s "$work/demo.txt" ] || fail "kitctl demo printed nothing"

step "installed Startiva loads the installed Sensat"
if [ -z "${DISPLAY:-}" ]; then fail "no display for Startiva"; fi
# A Sensat planted in the current directory must not win over the kit folder's.
cp "$work/unpacked$kit_folder/Sensat.so" "$home/Sensat.so"
chown "$user" "$home/Sensat.so"
# A session of its own, so that the whole of it (runuser and Startiva) ends by its id.
(cd "$home" && exec setsid runuser -u "$user" -- env -i HOME="$home" PATH=/usr/bin:/bin \
  LANG=C.UTF-8 DISPLAY="$DISPLAY" LD_DEBUG=files LD_DEBUG_OUTPUT="$home/ld" \
  Startiva -Dno-such-adapter >"$work/startiva.txt" 2>&1) &
startiva_pid=$!
loaded=""
for _ in $(seq 300); do
  if grep -qs "file=$kit_folder/Sensat.so \[0\];  dynamically loaded" "$home"/ld.*; then
    loaded=yes
    break
  fi
  sleep 0.1
done
kill -- -"$startiva_pid" 2>/dev/null || true
wait "$startiva_pid" 2>/dev/null || true
startiva_pid=""
if [ -z "$loaded" ]; then
  grep -hs 'Sensat' "$home"/ld.* || true
  fail "Startiva did not load $kit_folder/Sensat.so"
fi
if grep -qs "file=$home/Sensat.so" "$home"/ld.*; then fail "Startiva loaded the planted Sensat"; fi

step "a host program built with pkg-config loads Confyr"
cat >"$work/host.c" <<'HOST'
/* A host program of the kit: loads Confyr by full path and reads the wireless settings. */
#include <confyr.h>
#include <dlfcn.h>
#include <stdio.h>

typedef int (*GetTelluraInfoFunction)(const char*, const char*, char*, char*, char*);

int main(int argc, char** argv) {
    char path[512];
    char ssid[CONFYR_SSID_CAPACITY] = {0};
    char wep[CONFYR_WEP_KEY_CAPACITY] = {0};
    char wpa[CONFYR_WPA_PASSWORD_CAPACITY] = {0};
    if (argc != 3) return 64;
    snprintf(path, sizeof path, "%s/Confyr.so", KIT_DIR);
    void* confyr = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (confyr == NULL) { fprintf(stderr, "%s\n", dlerror()); return 69; }
    GetTelluraInfoFunction info = (GetTelluraInfoFunction)dlsym(confyr, "GetTelluraInfo");
    if (info == NULL) return 69;
    int result = info(argv[1], argv[2], ssid, wep, wpa);
    printf("result=%d ssid=%s\n", result, ssid);
    dlclose(confyr);
    return result == CONFYR_OK ? 0 : 1;
}
HOST
kitdir="$(pkg-config --variable=kitdir tellura-kit)"
[ "$kitdir" = "$kit_folder" ] || fail "pkg-config names the kit folder '$kitdir'"
# shellcheck disable=SC2046
cc -std=c99 -Wall -Werror -o "$work/host" "$work/host.c" -DKIT_DIR="\"$kitdir\"" \
  $(pkg-config --cflags --libs tellura-kit)
/usr/bin/modem_sim --port-file "$work/sim.ports" --set ssid=InstalledKit --max-lifetime 60 \
  >"$work/sim.txt" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do grep -qs '^pid=' "$work/sim.ports" && break; sleep 0.1; done
port="$(sed -n 's/^port=//p' "$work/sim.ports")"
[ -n "$port" ] || fail "the installed modem_sim did not start"
printf '[RouterType]\r\nName=NodraV7K8\r\n[Telnet]\r\nIpAddress=127.0.0.1\r\nPort=%s\r\nLoginPattern="Login: "\r\nPasswordPattern="Password: "\r\nLogin=admin\r\nPassword=admin\r\nPromptPattern="Nodra> "\r\nCmdAcknoledge=OK\r\nEnterKey=13\r\n' \
  "$port" >"$work/settings.ini"
"$work/host" 127.0.0.1 "$work/settings.ini" | tee "$work/host.txt"
grep -q 'result=0 ssid=InstalledKit$' "$work/host.txt" || fail "the host did not read the SSID"
kill "$sim_pid"
wait "$sim_pid" 2>/dev/null || true
sim_pid=""

step "dpkg -r"
dpkg -r "$package"
state="$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)"
[ -z "$state" ] || [ "$state" = not-installed ] || fail "after removal the package is $state"
left=""
while IFS= read -r path; do
  grep -qxF -- "$path" "$work/before" && continue
  if [ -e "$path" ] || [ -L "$path" ]; then left="$left $path"; fi
done <"$work/paths"
[ -z "$left" ] || fail "left after removal:$left"
[ ! -e /usr/lib/TALIQ ] || fail "the kit folder is left"
