#!/usr/bin/env bash
# Runs a command as root in a throwaway copy of this machine: an overlay of / whose writes all go
# to a tmpfs, entered in mount and PID namespaces of its own and chrooted into. Whatever the
# command installs, removes or writes is gone when it ends, and so is every process it started;
# the machine's files and its package database are only read.
# Usage: throwaway_root.sh FOLDER COMMAND [ARGUMENT...]   (as root)
#   FOLDER is seen inside at the same path, read-only: what the command needs from outside.
# Exit code: the command's, or 77 when this machine cannot make such a root (no namespaces, no
# overlayfs), with the reason on stderr.
set -euo pipefail

skip() { echo "skipped: $*" >&2; exit 77; }

# Inside the namespaces, before the chroot: builds the root in BASE and runs the command in it.
# The namespaces' first process; when it ends, the kernel ends all the others and the mounts go.
if [ "${1:-}" = --inside ]; then
  [ "$$" = 1 ] || { echo "$0: --inside is for the namespaces this script makes" >&2; exit 64; }
  base="$2" carry="$3"
  shift 3
  mount -t tmpfs -o mode=755 throwaway-root "$base" || skip "no tmpfs for the overlay's writes"
  mkdir "$base/upper" "$base/work" "$base/root"
  root="$base/root"
  mount -t overlay throwaway-root -o "lowerdir=/,upperdir=$base/upper,workdir=$base/work" \
    "$root" 2>"$base/overlay.err" || skip "overlayfs: $(cat "$base/overlay.err")"
  # An overlay sees one filesystem: those of the package system's folders that are filesystems
  # of their own get an overlay each.
  for dir in /etc /opt /usr /var; do
    if mountpoint -q "$dir"; then
      layer="$base/layers$dir"
      mkdir -p "$layer/upper" "$layer/work"
      mount -t overlay throwaway-root -o "lowerdir=$dir,upperdir=$layer/upper,workdir=$layer/work" \
        "$root$dir"
    fi
  done
  # Fresh /dev/shm, /run and /tmp: nothing left there reaches the machine's own.
  mount -t proc proc "$root/proc" # this PID namespace's processes only
  mount --rbind /sys "$root/sys"
  mount --rbind /dev "$root/dev"
  mount -t tmpfs -o mode=1777 throwaway-shm "$root/dev/shm"
  mount -t tmpfs -o mode=755 throwaway-run "$root/run"
  mkdir -m 1777 "$root/run/lock"
  mount -t tmpfs -o mode=1777 throwaway-tmp "$root/tmp"
  # The X server's sockets, for programs that open windows on the display in DISPLAY.
  if [ -d /tmp/.X11-unix ]; then
    mkdir -m 1777 "$root/tmp/.X11-unix"
    mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
  fi
  mkdir -p "$root$carry"
  mount --bind "$carry" "$root$carry"
  mount -o remount,bind,ro "$root$carry"
  cd /
  unset TMPDIR
  # Not exec: the namespaces' first process must outlive the command for the others to end.
  rc=0
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin chroot "$root" "$@" || rc=$?
  exit "$rc"
fi

[ $# -ge 2 ] || { echo "usage: $0 FOLDER COMMAND [ARGUMENT...]" >&2; exit 64; }
[ "$(id -u)" = 0 ] || skip "a throwaway root needs root"
carry="$(realpath "$1")"
shift
[ -d "$carry" ] || { echo "$0: no folder $carry" >&2; exit 64; }
for tool in unshare chroot mountpoint; do
  command -v "$tool" >/dev/null || skip "no $tool on this machine"
done
if ! why="$(unshare --mount --propagation private --pid --fork true 2>&1)"; then
  skip "no mount and PID namespaces: $why"
fi

# The mount point of the tmpfs; seen empty from outside the namespaces, removed at the end.
base="$(mktemp -d)"
rc=0
unshare --mount --propagation private --pid --fork --kill-child -- \
  "$(realpath "$0")" --inside "$base" "$carry" "$@" || rc=$?
rmdir "$base" 2>/dev/null || true
exit "$rc"
