#!/usr/bin/env bash
# The install as a user gets it: `cmake --install` into a temporary prefix,
# then the installed vexord, online against the modem simulator, answers and
# hangs up a blocked call, the installed vexor-ctl reports it, and SIGTERM
# ends it cleanly. Every file an install must hold is checked first.
#   tests/install/install_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
tmp=$(mktemp -d)
sim_pid=""
vexord_pid=""
cleanup() {
  [ -n "$vexord_pid" ] && kill -9 "$vexord_pid" 2>/dev/null || true
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
  echo "install test: $*" >&2
  for f in "$tmp"/data/Vexor/vexor_log.txt "$tmp"/vexord.out "$tmp"/sim.log; do
    [ -f "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }
  done
  exit 1
}
# Waits up to $2 seconds for file $1 to hold text $3.
wait_for() {
  for _ in $(seq $(( $2 * 10 ))); do
    grep -qF -- "$3" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "no \"$3\" in $1"
}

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

mkdir -p "$tmp/data/Vexor" "$tmp/run"
chmod 700 "$tmp/run"
printf '[common]\r\ncom=1\r\n' > "$tmp/data/Vexor/vexor.ini"
printf '6135550199  03/21/24  SPAM CALLER\r\n' > "$tmp/data/Vexor/block_numbers.txt"

"$build/vexor-modemsim" --link "$tmp/modem" --control "$tmp/sim.sock" \
  --transcript "$tmp/sim.log" < /dev/null > "$tmp/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do [ -S "$tmp/sim.sock" ] && [ -e "$tmp/modem" ] && break; sleep 0.1; done
[ -S "$tmp/sim.sock" ] || fail "the simulator did not start"

# Every other port names nothing, so no real serial port is touched.
run_env=(env -u DISPLAY APPDATA="$tmp/data" XDG_RUNTIME_DIR="$tmp/run" VEXOR_COM1="$tmp/modem")
for n in 2 3 4 5 6 7 8 9 10; do run_env+=("VEXOR_COM$n="); done
"${run_env[@]}" "$prefix/bin/vexord" > "$tmp/vexord.out" 2>&1 &
vexord_pid=$!
wait_for "$tmp/vexord.out" 20 "] Running Online"
wait_for "$tmp/vexord.out" 10 "] OK"

"$build/vexor-modemsim" --tell "$tmp/sim.sock" set rings 1 > /dev/null
"$build/vexor-modemsim" --tell "$tmp/sim.sock" ring 6135550199 JOHN DOE > /dev/null \
  || fail "the simulator did not ring"
wait_for "$tmp/vexord.out" 20 "Blocked Number: SPAM CALLER"
wait_for "$tmp/sim.log" 10 "hook off"

status=$("${run_env[@]}" "$prefix/bin/vexor-ctl" status) || fail "vexor-ctl status failed"
[ "$status" = "Running Online on COM1, 1 call this run, modem ok" ] || fail "status: $status"

kill -TERM "$vexord_pid"
code=0
wait "$vexord_pid" || code=$?
vexord_pid=""
[ "$code" -eq 0 ] || fail "vexord ended with $code"
grep -qF "Program close message received." "$tmp/data/Vexor/vexor_log.txt" || fail "no close line"
echo "install test: passed"
