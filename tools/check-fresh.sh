#!/bin/sh
# check-fresh.sh: the README's two set-up commands, `make demo` and then
# `make check`, on a bare Debian root as a new user meets it: a minimal
# system made with debootstrap's minbase variant from the suite and the
# package sources this machine uses, with nothing added but git and make.
# The root gets a clone of this working tree's HEAD (commit first: changes
# that are not committed are left out). Needs root and the Debian archive.
#
# The clean root is kept as a tarball in FRESH_CACHE (default
# /var/cache/kivelton-check-fresh) so that the next run starts from it;
# delete the tarball to make a new one. The root itself is unpacked under
# FRESH_WORK (default /var/tmp) and removed at the end.
set -u
cache=${FRESH_CACHE:-/var/cache/kivelton-check-fresh}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
say() { echo "check-fresh: $*"; }

if [ "$(id -u)" != 0 ]; then
  say "needs root (debootstrap, mount and chroot): run make check-fresh as root"
  exit 1
fi

# A mount namespace of its own: the mounts below show nowhere else and
# cannot outlive the script.
if [ -z "${KIVELTON_FRESH_NAMESPACE:-}" ]; then
  export KIVELTON_FRESH_NAMESPACE=1
  exec unshare --mount --propagation private sh "$0" "$@"
fi

# The suite and the archive this machine installs from.
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$suite" ] || { say "/etc/os-release names no suite (VERSION_CODENAME)"; exit 1; }
arch=$(dpkg --print-architecture) || exit 1
one_line_mirror() { # the first `deb URI SUITE ...` line for the suite
  cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
    awk -v suite="$suite" '$1 == "deb" {
      i = 2
      if ($i ~ /^\[/) { while (i < NF && $i !~ /\]$/) i++; i++ }
      if ($(i + 1) == suite) { print $i; exit }
    }'
}
deb822_mirror() { # the first enabled deb stanza naming the suite
  cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
    awk -v suite="$suite" '
      function stanza_end() {
        if (deb && named && uri != "" && enabled) { print uri; found = 1; exit }
        deb = 0; named = 0; uri = ""; enabled = 1
      }
      BEGIN { enabled = 1 }
      /^[ \t]*$/ { stanza_end(); next }
      /^Types:/ { for (i = 2; i <= NF; i++) if ($i == "deb") deb = 1 }
      /^URIs:/ { uri = $2 }
      /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == suite) named = 1 }
      /^Enabled:/ { if ($2 == "no") enabled = 0 }
      END { if (!found) stanza_end() }'
}
mirror=$(one_line_mirror)
[ -n "$mirror" ] || mirror=$(deb822_mirror)
[ -n "$mirror" ] || { say "no apt source of this machine names the suite $suite"; exit 1; }
tarball=$cache/debian-$suite-$arch-minbase.tar.gz

work=$(mktemp -d "${FRESH_WORK:-/var/tmp}/kivelton-fresh.XXXXXX") || exit 1
root=$work/root
mkdir "$root" || exit 1

# On every way out: end what a test left running inside the root (a tmux
# server keeps the mounts busy), unmount, and remove the root, but never
# across a mount that is still there.
cleanup() {
  for proc in /proc/[0-9]*; do
    if [ "$(readlink "$proc/root" 2>/dev/null)" = "$root" ]; then
      kill -KILL "${proc#/proc/}" 2>/dev/null
    fi
  done
  for mount in dev/shm dev/pts dev sys proc; do
    if mountpoint -q "$root/$mount"; then
      umount "$root/$mount" || umount -l "$root/$mount"
    fi
  done
  if grep -q " $root/" /proc/self/mounts; then
    say "still mounted below $root: left in place"
  else
    rm -rf --one-file-system "$work"
  fi
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

if [ -f "$tarball" ]; then
  say "the clean $suite root from $tarball"
  tar -C "$root" --numeric-owner -xpzf "$tarball" || exit 1
else
  say "debootstrap --variant=minbase $suite ($arch) from $mirror"
  if ! debootstrap --variant=minbase --arch="$arch" "$suite" "$root" "$mirror" \
    >"$work/debootstrap.log" 2>&1; then
    tail -n 30 "$work/debootstrap.log"
    say "debootstrap failed"
    exit 1
  fi
  mkdir -p "$cache" &&
    tar -C "$root" --numeric-owner -czf "$tarball.part" . &&
    mv "$tarball.part" "$tarball" || exit 1
  say "the clean root is kept as $tarball for the next run"
fi

# This machine's package sources and name servers.
rm -f "$root/etc/apt/sources.list" "$root/etc/resolv.conf"
[ -f /etc/apt/sources.list ] && cp /etc/apt/sources.list "$root/etc/apt/"
for file in /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -f "$file" ] && cp "$file" "$root/etc/apt/sources.list.d/"
done
cp -L /etc/resolv.conf "$root/etc/resolv.conf" || exit 1

# tmux, Python and CTest need /proc, /sys, /dev, terminals and shared memory.
mount --bind /proc "$root/proc" &&
  mount --bind /sys "$root/sys" &&
  mount --bind /dev "$root/dev" &&
  mount --bind /dev/pts "$root/dev/pts" &&
  mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm" || exit 1

# A login as root on the bare machine: a plain environment, no terminal.
in_root() {
  chroot "$root" /usr/bin/env -i HOME=/root \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@" </dev/null
}

say "adding git and make: apt-get install git make"
if ! in_root sh -c 'export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq git make' >"$work/apt.log" 2>&1; then
  cat "$work/apt.log"
  say "apt-get install git make failed"
  exit 1
fi

commit=$(git -C "$source_dir" rev-parse --short HEAD) || exit 1
if [ -n "$(git -C "$source_dir" status --porcelain --untracked-files=no)" ]; then
  say "the working tree has changes that are not committed: testing $commit without them"
fi
git -C "$source_dir" bundle create -q "$root/root/kivelton.bundle" HEAD || exit 1
in_root git -c advice.detachedHead=false clone -q /root/kivelton.bundle /root/kivelton || exit 1
say "cloned $commit into /root/kivelton"

size() { du -sxm "$root" | cut -f1; } # MB, not counting the mounts
results=""
failed=0
for command in "make demo" "make check"; do
  say "=== $command"
  start=$(date +%s)
  before=$(size)
  in_root sh -c "cd /root/kivelton && $command"
  status=$?
  seconds=$(($(date +%s) - start))
  if [ $status = 0 ]; then
    result="passed"
  else
    result="FAILED (exit status $status)"
    failed=1
  fi
  results="$results
check-fresh: $command: $result ($seconds s; the root grew by $(($(size) - before)) MB)"
done
say "=== results for $commit on a bare $suite root with git and make added:$results"
exit $failed
