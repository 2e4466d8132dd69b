#!/usr/bin/env bash
# The install as a user gets it: `cmake --install` into a temporary prefix,
# then the installed vexord, online against the modem simulator, answers a
# blocked call, the installed vexor-ctl reports it, and SIGTERM ends it
# cleanly (blocked_call.sh). Every file an install must hold is checked first.
#   tests/install/install_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "install test: $*" >&2; exit 1; }

prefix="$tmp/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
# Under a prefix of one's own (~/.local) the user unit goes where
# `systemd --user` looks there, the data folder's share/systemd/user.
for f in bin/vexord bin/vexor-send bin/vexor-ctl share/man/man1/vexord.1 share/man/man1/vexor-ctl.1 \
         share/man/man1/vexor-send.1 share/vexor/vexor.html share/systemd/user/vexord.service \
         lib/systemd/system/vexord.service lib/systemd/system/vexord@.service \
         lib/sysusers.d/vexord.conf share/doc/vexor/60-vexor-modemmanager.rules; do
  [ -f "$prefix/$f" ] || fail "$f not installed"
done
if [ -x "$build/vexor" ]; then
  for f in bin/vexor share/man/man1/vexor.1 share/applications/vexor.desktop \
           share/icons/hicolor/scalable/apps/vexor.svg; do
    [ -f "$prefix/$f" ] || fail "$f not installed"
  done
fi
for unit in share/systemd/user/vexord.service lib/systemd/system/vexord.service \
            lib/systemd/system/vexord@.service; do
  grep -qx "ExecStart=$prefix/bin/vexord" "$prefix/$unit" \
    || fail "$unit does not start the installed vexord"
done
# Under /usr (a package) it goes to lib/systemd/user, as systemd's own do.
DESTDIR="$tmp/staged" cmake --install "$build" --prefix /usr >/dev/null
grep -qx "ExecStart=/usr/bin/vexord" "$tmp/staged/usr/lib/systemd/user/vexord.service" \
  || fail "no user unit for /usr/bin/vexord in usr/lib/systemd/user"
[ ! -e "$tmp/staged/usr/share/systemd" ] || fail "a user unit in usr/share/systemd"

mkdir "$tmp/scratch"
bash "$(dirname "$0")/blocked_call.sh" "$prefix/bin" "$build/vexor-modemsim" "$tmp/home" "$tmp/run" \
  "$tmp/scratch" || fail "the installed vexord did not block the call"
echo "install test: passed"
