#!/usr/bin/env bash
# The Debian packages on a fresh machine, for real: both built with
# dpkg-buildpackage from a copy of the tree, lintian without errors or
# warnings, then a minimal Debian root made from the package archive
# (mmdebstrap). There vexord's package goes in with `apt-get install ./...deb`
# (and pulls nothing beyond what the root has but SQLite's library, which the
# call history is kept in), the installed /usr/bin/vexord, run as its system
# unit and as a line's unit run it, answers a blocked call from the modem
# simulator and `vexor-ctl status` answers; a purge leaves nothing behind.
# Then the window's package (with Qt) goes in: every library it links is
# found; a purge of both leaves nothing of Vexor outside /var/lib/vexor.
#   tests/package/package_test.sh [SOURCE_DIR]
# Exit status 0 passed, 77 skipped (the reason on standard output), 1 failed.
set -euo pipefail
src=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
skip() { echo "package test: skipped: $*"; exit 77; }
fail() { echo "package test: $*" >&2; exit 1; }
say() { echo "package test: $*"; }

[ "$(id -u)" -eq 0 ] || skip "needs root (a chroot and mounts)"
for tool in dpkg-buildpackage lintian hardening-check mmdebstrap unshare chroot; do
  command -v "$tool" > /dev/null || skip "no $tool (scripts/install-deps installs it)"
done
unshare --mount --pid --fork --kill-child bash -c 'mount -t tmpfs tmpfs /mnt' 2> /dev/null \
  || skip "no mount and process namespaces here (unshare)"
# shellcheck disable=SC1091
. /etc/os-release
[ "${ID:-}" = debian ] && [ -n "${VERSION_CODENAME:-}" ] || skip "not a Debian system"
suite=$VERSION_CODENAME
# The first Debian archive of this release in the apt sources, deb822 or
# one-line style.
mirror=$(awk -v suite="$suite" 'BEGIN { RS = ""; FS = "\n" } {
    uris = ""; deb = 0; ok = 0
    for (i = 1; i <= NF; i++) {
      if ($i ~ /^Types:/ && $i ~ /[ \t]deb([ \t]|$)/) deb = 1
      if ($i ~ /^URIs:/) { uris = $i; sub(/^URIs:[ \t]*/, "", uris) }
      if ($i ~ /^Suites:/) { n = split($i, s, /[ \t]+/); for (j = 2; j <= n; j++) if (s[j] == suite) ok = 1 }
    }
    if (deb && ok && uris != "") { split(uris, u, /[ \t]+/); print u[1]; exit }
  }' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
if [ -z "$mirror" ]; then
  mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null | awk -v suite="$suite" '
    $1 == "deb" { i = 2; if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
                  if ($(i + 1) == suite) { print $i; exit } }')
fi
[ -n "$mirror" ] || skip "no Debian archive for $suite in /etc/apt/sources.list*"

tmp=$(mktemp -d /var/tmp/vexor-package.XXXXXX)
trap 'rm -rf "$tmp"' EXIT

# The packages, from a copy: the tree itself stays clean.
mkdir "$tmp/src"
if [ -e "$src/.git" ] && command -v git > /dev/null; then
  (cd "$src" && git ls-files -z -co --exclude-standard | tar --null --ignore-failed-read -cf - -T -) \
    | tar -C "$tmp/src" -xf -
else
  tar -C "$src" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$tmp/src" -xf -
fi
say "building the packages"
(cd "$tmp/src" && DEB_BUILD_OPTIONS="parallel=$(nproc)" dpkg-buildpackage -us -uc -b) \
  > "$tmp/build.log" 2>&1 || { tail -40 "$tmp/build.log" >&2; fail "dpkg-buildpackage failed"; }
changes=$(echo "$tmp"/vexor_*.changes)
say "lintian"
lintian --pedantic --display-info --fail-on error,warning "$changes" 2>&1 | grep -v "running with root privileges" \
  || true
lintian --fail-on error,warning "$changes" > /dev/null 2>&1 || fail "lintian reports errors or warnings"

mkdir -m 755 "$tmp/mnt" "$tmp/mnt/unpacked"
cp "$tmp"/vexord_*_*.deb "$tmp/mnt/vexord.deb"
cp "$tmp"/vexor_*_*.deb "$tmp/mnt/vexor.deb"
chmod 644 "$tmp"/mnt/*.deb
for deb in vexord vexor; do dpkg-deb -x "$tmp/mnt/$deb.deb" "$tmp/mnt/unpacked"; done
for program in "$tmp"/mnt/unpacked/usr/bin/*; do
  hardening-check --quiet --nocfprotection "$program" || fail "$(basename "$program") lacks hardening"
done
# The simulator is no part of the packages: the one their build made.
cp "$tmp"/src/obj-*/vexor-modemsim "$src/tests/install/blocked_call.sh" "$tmp/mnt/"

root="$tmp/root"
say "a minimal $suite root from $mirror"
if ! mmdebstrap --quiet --variant=apt --skip=cleanup/apt/lists "$suite" "$root" \
       "deb $mirror $suite main" > "$tmp/mmdebstrap.log" 2>&1; then
  host=${mirror#*://}
  host=${host%%/*}
  port=80
  case "$mirror" in https:*) port=443 ;; esac
  timeout 10 bash -c "exec 3<> /dev/tcp/$host/$port" 2> /dev/null \
    || skip "the archive $mirror cannot be reached"
  tail -20 "$tmp/mmdebstrap.log" >&2
  fail "mmdebstrap failed"
fi

# What a purge must restore: every path but the package manager's own
# records and logs, and the data folder the purge keeps.
listing() {
  (cd "$root" && find . -xdev \( -path ./proc -o -path ./dev -o -path ./run -o -path ./tmp \
      -o -path ./mnt -o -path ./var/lib/apt -o -path ./var/cache -o -path ./var/log \
      -o -path ./var/lib/dpkg -o -path ./var/lib/vexor \) -prune -o -print | sort)
}
listing > "$tmp/before"

cat > "$tmp/mnt/inside.sh" <<'INSIDE'
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive PATH=/usr/sbin:/usr/bin:/sbin:/bin
packages() { dpkg-query -W -f '${Package}\n' | sort; }
packages > /tmp/packages-before
apt-get install -y -q /mnt/vexord.deb > /tmp/apt.log 2>&1 || { cat /tmp/apt.log; exit 1; }
packages > /tmp/packages-after
added=$(comm -13 /tmp/packages-before /tmp/packages-after | grep -vx vexord || true)
echo "package test: vexord pulled $(printf '%s' "$added" | grep -c . || true) packages onto the root${added:+: $(echo $added)}"
pulled=$(printf '%s\n' "$added" | grep -vx -e '' -e 'libsqlite3-0' || true)
[ -z "$pulled" ] || { echo "package test: vexord pulls more than the C++ runtime and SQLite: $(echo $pulled)" >&2; exit 1; }

# As vexord.service runs it: its data folder /var/lib/vexor, its run-time
# folder /run/vexor.
mkdir -p /tmp/scratch
bash /mnt/blocked_call.sh /usr/bin /mnt/vexor-modemsim /var/lib/vexor /run/vexor /tmp/scratch unit
echo "package test: /usr/bin/vexord blocked a call, vexor-ctl status answered"
# And as vexord@ttyS9.service runs it: the folders of one line, below those.
mkdir -p /tmp/scratch-line
bash /mnt/blocked_call.sh /usr/bin /mnt/vexor-modemsim /var/lib/vexor/ttyS9 /run/vexor/ttyS9 \
  /tmp/scratch-line unit
echo "package test: the same as the service of one line"
apt-get purge -y -q vexord > /tmp/apt.log 2>&1 || { cat /tmp/apt.log; exit 1; }
# SQLite's library came with it and goes with it.
apt-get autoremove --purge -y -q > /tmp/apt.log 2>&1 || { cat /tmp/apt.log; exit 1; }
INSIDE
cat > "$tmp/mnt/window.sh" <<'INSIDE'
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive PATH=/usr/sbin:/usr/bin:/sbin:/bin
apt-get install -y -q /mnt/vexor.deb /mnt/vexord.deb > /tmp/apt.log 2>&1 || { cat /tmp/apt.log; exit 1; }
if ldd /usr/bin/vexor | grep "not found"; then exit 1; fi
[ -n "$(find /usr/lib -path '*qt6/plugins/imageformats/libqsvg.so')" ] \
  || { echo "package test: no SVG image plugin for the icon" >&2; exit 1; }
echo "package test: the window's package installed, with every library it links"
apt-get purge -y -q vexor vexord > /tmp/apt.log 2>&1 || { cat /tmp/apt.log; exit 1; }
apt-get autoremove --purge -y -q > /tmp/apt.log 2>&1 || { cat /tmp/apt.log; exit 1; }
INSIDE

# Runs script $1 of mnt/ in the root, in mount and process namespaces of
# its own: /proc, pseudo-terminals and an empty /run and /tmp go when it ends.
in_root() {
  unshare --mount --pid --fork --kill-child bash -c '
    set -e
    root=$1
    mount --make-rprivate /
    mount -t proc proc "$root/proc"
    mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$root/dev/pts"
    mount --bind "$root/dev/pts/ptmx" "$root/dev/ptmx"
    mount -t tmpfs tmpfs "$root/run"
    mount -t tmpfs tmpfs "$root/tmp"
    mount --bind "$2" "$root/mnt"
    exec chroot "$root" bash "/mnt/$3"' in_root "$root" "$tmp/mnt" "$1"
}
# Paths of the root that were not there before.
left_behind() { listing | comm -13 "$tmp/before" -; }

in_root inside.sh || fail "vexord's package on the minimal root failed"
left=$(left_behind)
[ -z "$left" ] || fail "the purge of vexord left: $left"
say "installing the window's package (Qt comes with it)"
in_root window.sh || fail "the window's package on the minimal root failed"
left=$(left_behind | grep -i vexor || true)
[ -z "$left" ] || fail "the purge of both left: $left"
say "passed"
