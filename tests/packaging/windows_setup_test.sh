#!/usr/bin/env bash
# Installs the kit's setup program silently into a Wine prefix, checks what it placed, runs the
# installed Startiva, checks that neither the setup nor the uninstaller touches a running kit,
# repairs over trace switches of every type, uninstalls silently and checks that only the user's
# and the provider's things are left. In a 64-bit prefix the other bitness's kit is stood in for
# by its Uninstall entry and shortcut, which must come through untouched.
# Usage: windows_setup_test.sh SETUP.exe 32|64
#   WINEPREFIX and WINEARCH name the prefix (created when missing); DISPLAY a display for
#   Startiva's window. 32 or 64 is the bitness of the kit inside the setup program.
set -euo pipefail

setup="$(realpath "$1")"
bits="$2"
: "${WINEPREFIX:?}" "${WINEARCH:?}" "${DISPLAY:?}"
export WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# Failures are told on the standard output, in order with the steps; a command that fails
# outside a check names its line.
fail() {
  echo "FAIL: $*"
  exit 1
}
trap 'rc=$?; fail "line $LINENO: \"$BASH_COMMAND\" exited with $rc"' ERR
step() { printf -- '--- %s\n' "$*"; }

# Where a kit of this bitness lives in this prefix: a 32-bit kit on 64-bit Windows in
# "Program Files (x86)" and the 32-bit view of the registry.
program_files="Program Files"
view="/reg:$bits"
if [ "$bits" = 32 ] && [ "$WINEARCH" = win64 ]; then program_files="Program Files (x86)"; fi
kit_win="C:\\$program_files\\TALIQ\\TALIQ Nodra V7K8"
drive_c="$WINEPREFIX/drive_c"
kit="$drive_c/$program_files/TALIQ/TALIQ Nodra V7K8"
# Each bitness's kit has its own Uninstall entry and Start-menu folder.
entry='TALIQ Nodra V7K8'
other_entry='TALIQ Nodra V7K8 (64-bit)'
other_bits=64
if [ "$bits" = 64 ]; then
  entry='TALIQ Nodra V7K8 (64-bit)'
  other_entry='TALIQ Nodra V7K8'
  other_bits=32
fi
menus="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
menu="$menus/$entry"
other_menu="$menus/$other_entry"
kit_key='HKLM\Software\Taliq\NodraV7K8'
uninstall_root='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
uninstall_key="$uninstall_root\\$entry"
other_uninstall_key="$uninstall_root\\$other_entry"
deliverables=(Startiva.exe Sensat.dll Panoryx.exe Confyr.dll Tallyr.dll)

# reg_query <key> <reg options>...: the key's values as reg prints them. When reg cannot read
# the key, what it said goes to the error stream with its exit code, and the call fails.
reg_query() {
  local out rc=0
  out="$(wine reg query "$@" 2>"$work/reg-error.txt")" || rc=$?
  if [ "$rc" != 0 ]; then
    echo "reg query $* exited with $rc: $(tr -d '\r' <"$work/reg-error.txt")" >&2
    return "$rc"
  fi
  printf '%s\n' "$out" | tr -d '\r'
}
key_exists() { wine reg query "$1" "${@:2}" >/dev/null 2>&1; }
uninstall() {
  # The uninstaller copies itself away and returns at once; the server's end is its end.
  wine "$kit_win\\Uninstall.exe" /S
  wineserver -w
}
# The other bitness's kit, as far as this one can touch it: its entry and its shortcut.
plant_other_kit() {
  wine reg add "$other_uninstall_key" /v DisplayName /d "$other_entry" /f "/reg:$other_bits" >/dev/null 2>&1
  mkdir -p "$other_menu"
  echo 'the other kit' >"$other_menu/Startiva.lnk"
}
remove_other_kit() {
  wine reg delete "$other_uninstall_key" /f "/reg:$other_bits" >/dev/null 2>&1 || true
  rm -rf "$other_menu"
}

work="$(mktemp -d)"
cleanup() {
  local rc=$?
  wineserver -k >/dev/null 2>&1 || true
  if [ "$rc" != 0 ] && [ -f "$kit/Uninstall.exe" ]; then uninstall >/dev/null 2>&1 || true; fi
  if [ "$WINEARCH" = win64 ]; then remove_other_kit; fi
  wine reg delete 'HKLM\Software\Taliq' /f "$view" >/dev/null 2>&1 || true
  wineserver -k >/dev/null 2>&1 || true
  rm -f "$kit/qz.wan" "$drive_c/windows/Taliq.log"
  rmdir "$kit" "$(dirname "$kit")" 2>/dev/null || true
  rm -rf "$work"
  exit "$rc"
}
trap cleanup EXIT INT TERM

if [ ! -d "$WINEPREFIX/drive_c" ]; then
  step "creating the prefix ($WINEARCH)"
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 </dev/null
fi

if [ -f "$kit/Uninstall.exe" ]; then uninstall; fi  # an earlier run that was cut short
[ ! -e "$kit" ] || fail "the kit folder exists before the installation"
! key_exists "$kit_key" "$view" || fail "the kit's key exists before the installation"

if [ "$WINEARCH" = win64 ]; then
  plant_other_kit
  if [ "$bits" = 64 ]; then
    # An earlier 64-bit setup's entry, under the name both kits shared then: taken over.
    wine reg add "$uninstall_root\\TALIQ Nodra V7K8" /v InstallLocation /d "$kit_win" /f /reg:64 \
      >/dev/null 2>&1
  fi
fi

# The setup speaks the user's language: French here. Wine takes it from the C library's
# locale, built into a folder of this test's own.
localedef -i fr_FR -f UTF-8 "$work/fr_FR.UTF-8" >/dev/null 2>&1 || true
[ -d "$work/fr_FR.UTF-8" ] || fail "cannot build the French locale (package locales)"

step "silent installation of $(basename "$setup") ($bits-bit kit, $WINEARCH prefix)"
LOCPATH="$work" LANG=fr_FR.UTF-8 wine "$setup" /S || fail "the setup program failed"
wineserver -w

step "files"
for file in "${deliverables[@]}" Uninstall.exe; do
  [ -f "$kit/$file" ] || fail "missing $kit/$file"
done
for file in "${deliverables[@]}"; do
  cmp -s "$kit/$file" "$(dirname "$setup")/bin/$file" || fail "$file differs from the build's"
  kind="$(file -b "$kit/$file")"
  case "$bits:$kind" in 32:PE32\ *|64:PE32+\ *) ;; *) fail "$file is $kind" ;; esac
done
for path in "$kit"/*; do
  case " Uninstall.exe ${deliverables[*]} " in
    *" $(basename "$path") "*) ;;
    *) fail "the setup placed more: $path" ;;
  esac
done

step "registry"
trace="$(reg_query "$kit_key" /v TelnetTrace "$view")" ||
  fail "no TelnetTrace below $kit_key: $(tr -d '\r' <"$work/reg-error.txt")"
grep -qE 'TelnetTrace +REG_SZ +0$' <<<"$trace" || fail "TelnetTrace below $kit_key is not 0: $trace"
values="$(reg_query "$uninstall_key" "$view")" ||
  fail "no Uninstall entry $uninstall_key: $(tr -d '\r' <"$work/reg-error.txt")
the entries: $(reg_query "$uninstall_root" "$view" || true)"
echo "$values"
entry_re="${entry//(/\\(}"
entry_re="${entry_re//)/\\)}"
for pair in "DisplayName +REG_SZ +${entry_re}\$" 'DisplayVersion +REG_SZ +[0-9]+\.[0-9]+$' \
  'Publisher +REG_SZ +Taliq$' "UninstallString +REG_SZ +\"C:.*\\\\Uninstall.exe\"$" \
  "QuietUninstallString +REG_SZ +\"C:.*\\\\Uninstall.exe\" /S$"; do
  grep -qE "$pair" <<<"$values" || fail "Uninstall entry lacks $pair"
done
grep -qF "$kit_win" <<<"$values" || fail "Uninstall entry does not name $kit_win"
if [ "$WINEARCH" = win64 ]; then
  # Add/Remove Programs lists both views: no two of the maker's entries may look alike.
  names="$( (reg_query "$uninstall_root" /s /reg:32; reg_query "$uninstall_root" /s /reg:64) |
    sed -n 's/^ *DisplayName *REG_SZ *\(TALIQ.*\)$/\1/p' | sort)"
  echo "$names"
  [ -z "$(uniq -d <<<"$names")" ] || fail "two Uninstall entries are named alike: $(uniq -d <<<"$names")"
  key_exists "$other_uninstall_key" "/reg:$other_bits" || fail "the other kit's entry was removed"
  if [ "$bits" = 64 ]; then
    ! key_exists "$uninstall_root\\TALIQ Nodra V7K8" /reg:64 ||
      fail "the earlier 64-bit setup's entry is left beside the new one"
  fi
fi
if [ "$bits" = 32 ] && [ "$WINEARCH" = win64 ]; then
  ! key_exists "$kit_key" /reg:64 || fail "a 32-bit kit's key in the 64-bit view"
fi

step "Start-menu shortcut"
[ -f "$menu/Startiva.lnk" ] || fail "no shortcut $menu/Startiva.lnk"
tr -d '\000' <"$menu/Startiva.lnk" >"$work/lnk.txt"
grep -qaF "$kit_win\\Startiva.exe" "$work/lnk.txt" || grep -qaF 'TALIQ Nodra V7K8\Startiva.exe' "$work/lnk.txt" ||
  fail "the shortcut does not point at the installed Startiva"
grep -qa 'Trouver le modem et ouvrir sa page de configuration' "$work/lnk.txt" ||
  fail "the shortcut's comment is not in the user's language"

step "the installed Startiva loads the installed Sensat"
# From a folder holding another Sensat: the kit folder's must be the one loaded.
mkdir "$work/cwd"
cp "$kit/Sensat.dll" "$work/cwd/Sensat.dll"
(cd "$work/cwd" && WINEDEBUG=+loaddll wine "$kit_win\\Startiva.exe" -Dno-such-adapter \
  >"$work/startiva.txt" 2>&1) &
startiva=$!
loaded=""
for _ in $(seq 300); do
  if grep -q 'Loaded L".*TALIQ Nodra V7K8\\\\Sensat.dll"' "$work/startiva.txt"; then
    loaded=yes
    break
  fi
  sleep 0.1
done
grep 'Sensat' "$work/startiva.txt" || true
[ -n "$loaded" ] || fail "Startiva did not load the kit folder's Sensat.dll"
if grep -qi 'Loaded L"Z:.*Sensat.dll"' "$work/startiva.txt"; then fail "the planted Sensat was loaded"; fi

step "a running kit is neither repaired nor removed"
# Startiva still runs: its program file can be neither replaced nor removed. A silent setup or
# uninstaller must end with exit code 3 and change nothing. The uninstaller is run in place
# (_?=), the form whose exit code is its own.
kit_state() {
  (cd "$kit" && ls -l --time-style=+%s.%N)
  reg_query "$uninstall_key" "$view"
  ls -A "$menu"
}
kit_state >"$work/state-before.txt"
rc=0
wine "$setup" /S || rc=$?
[ "$rc" = 3 ] || fail "a silent setup over the running kit exited with $rc, not 3"
# The uninstaller takes everything after "_?=" as the folder, unquoted; Wine would quote an
# argument with blanks, so the folder goes by its short name.
kit_short="$(wine winepath -s "$kit_win" 2>/dev/null | tr -d '\r')"
if [ -z "$kit_short" ] || [[ "$kit_short" == *" "* ]]; then
  fail "no short name for $kit_win: $kit_short"
fi
rc=0
wine "$kit_win\\Uninstall.exe" /S "_?=$kit_short" || rc=$?
[ "$rc" = 3 ] || fail "a silent uninstallation of the running kit exited with $rc, not 3"
kill -0 "$startiva" 2>/dev/null || fail "Startiva ended before the checks: nothing was shown"
kit_state >"$work/state-after.txt"
diff "$work/state-before.txt" "$work/state-after.txt" || fail "the running kit was changed"
wineserver -k >/dev/null 2>&1 || true
wait "$startiva" 2>/dev/null || true

step "a file taken during the removal keeps the kit installed"
# A program that takes a kit file after the uninstaller's check (here one that reads Tallyr.dll
# and lets it be written but not deleted): the other files go, but the uninstaller, its entry
# and the shortcut stay, so that what is left can be removed later.
holder="$(dirname "$setup")/bin/file_holder.exe"
[ -f "$holder" ] || fail "no $holder"
wine "$holder" "$kit_win\\Tallyr.dll" 600 >"$work/holder.txt" 2>&1 &
holding=$!
for _ in $(seq 300); do grep -q held "$work/holder.txt" && break; sleep 0.1; done
grep -q held "$work/holder.txt" || fail "the helper does not hold Tallyr.dll: $(cat "$work/holder.txt")"
rc=0
wine "$kit_win\\Uninstall.exe" /S "_?=$kit_short" || rc=$?
[ "$rc" = 3 ] || fail "an uninstallation that left Tallyr.dll exited with $rc, not 3"
[ -f "$kit/Tallyr.dll" ] || fail "the held Tallyr.dll was removed: the helper held nothing"
[ -f "$kit/Uninstall.exe" ] || fail "the uninstaller was removed while Tallyr.dll is left"
key_exists "$uninstall_key" "$view" || fail "the Uninstall entry was removed while Tallyr.dll is left"
[ -f "$menu/Startiva.lnk" ] || fail "the shortcut was removed while Tallyr.dll is left"
wineserver -k >/dev/null 2>&1 || true
wait "$holding" 2>/dev/null || true

step "a repair keeps a trace switch of any type"
# Startiva and the libraries take "TelnetTrace" of any type; the setup writes "0" only where
# there is none.
for case in 'REG_DWORD 1' 'REG_BINARY 31' 'REG_MULTI_SZ 1' 'REG_EXPAND_SZ 1' 'REG_SZ 1'; do
  read -r type data <<<"$case"
  wine reg add "$kit_key" /v TelnetTrace /t "$type" /d "$data" /f "$view" >/dev/null 2>&1
  before="$(reg_query "$kit_key" /v TelnetTrace "$view" | grep TelnetTrace)"
  wine "$setup" /S || fail "the repair over TelnetTrace $case failed"
  wineserver -w
  after="$(reg_query "$kit_key" /v TelnetTrace "$view" | grep TelnetTrace)"
  [ "$before" = "$after" ] || fail "TelnetTrace $case became: $after"
done

step "silent uninstallation"
# What the user made stays: the provisioning file and the trace log; so does what the provider
# set, its registration host. The trace switch and the saved adapter choice are the kit's own
# and go.
echo '[Provisioning]' >"$kit/qz.wan"
echo 'trace' >"$drive_c/windows/Taliq.log"
wine reg add "$kit_key\\CpeCnf" /v DeviceId /d 3 /f "$view" >/dev/null 2>&1
wine reg add "$kit_key" /v RegistrationHost /d 'inscription.example.net' /f "$view" >/dev/null 2>&1
uninstall
[ "$(ls -A "$kit")" = qz.wan ] || fail "the kit folder holds more than the user's file: $(ls -A "$kit")"
[ -f "$drive_c/windows/Taliq.log" ] || fail "the trace log was removed"
[ ! -e "$menu" ] || fail "the Start-menu folder is left"
left="$(reg_query "$kit_key" /s "$view")"
echo "$left"
grep -qE 'RegistrationHost +REG_SZ +inscription\.example\.net$' <<<"$left" ||
  fail "the provider's RegistrationHost was removed"
! grep -qiE 'TelnetTrace|CpeCnf|DeviceId' <<<"$left" || fail "the kit's own values are left"
for v in /reg:32 /reg:64; do
  ! key_exists "$uninstall_key" "$v" || fail "the Uninstall entry is left ($v)"
done
if [ "$WINEARCH" = win64 ]; then
  key_exists "$other_uninstall_key" "/reg:$other_bits" || fail "the other kit's entry was removed"
  [ -f "$other_menu/Startiva.lnk" ] || fail "the other kit's shortcut was removed"
fi

step "installed and removed again, nothing of anyone else's left"
# Once the user's file and the provider's setting are gone too, the folders and keys go.
rm "$kit/qz.wan"
wine reg delete "$kit_key" /v RegistrationHost /f "$view" >/dev/null 2>&1
if [ "$bits" = 64 ]; then
  # An earlier 64-bit setup's entry and shortcut, with no 32-bit kit beside them: both are this
  # kit's, and the new setup takes them over.
  remove_other_kit
  wine reg add "$uninstall_root\\TALIQ Nodra V7K8" /v InstallLocation /d "$kit_win" /f /reg:64 \
    >/dev/null 2>&1
  mkdir -p "$other_menu"
  echo 'the earlier setup' >"$other_menu/Startiva.lnk"
fi
wine "$setup" /S || fail "the second installation failed"
wineserver -w
[ -f "$kit/Startiva.exe" ] || fail "the second installation placed no Startiva"
if [ "$bits" = 64 ]; then
  ! key_exists "$uninstall_root\\TALIQ Nodra V7K8" /reg:64 || fail "the earlier 64-bit entry is left"
  [ ! -e "$other_menu" ] || fail "the earlier 64-bit setup's shortcut is left"
fi
uninstall
[ ! -e "$(dirname "$kit")" ] || fail "the kit folder or its parent is left: $(ls -AR "$(dirname "$kit")")"
for v in /reg:32 /reg:64; do
  ! key_exists 'HKLM\Software\Taliq' "$v" || fail "HKLM\\Software\\Taliq is left ($v)"
  ! key_exists "$uninstall_key" "$v" || fail "the Uninstall entry is left ($v)"
done
echo "PASS: silent installation and uninstallation ($bits-bit kit, $WINEARCH prefix)"
