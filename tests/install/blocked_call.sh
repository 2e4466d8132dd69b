#!/usr/bin/env bash
# An installed vexord at work, started as its service starts it: in folder
# HOME (data folder HOME/Vexor/, no APPDATA), run-time folder RUN, online on
# COM1 against the modem simulator SIM. A blocked number rings: vexord blocks
# it, the simulator's transcript shows the answer (ATH1) and the line off
# hook, `BIN/vexor-ctl status` reports the call, and SIGTERM ends vexord with
# status 0 after its close line. Scratch files go to SCRATCH. With "unit"
# last, as a unit with StateDirectory= and RuntimeDirectory= starts it: HOME
# itself is the data folder ($STATE_DIRECTORY), RUN its $RUNTIME_DIRECTORY.
#   tests/install/blocked_call.sh BIN SIM HOME RUN SCRATCH [unit]
set -euo pipefail
bin=$1 sim=$2 home=$3 run=$4 scratch=$5 unit=${6:-}
sim_pid=""
vexord_pid=""
cleanup() {
  [ -n "$vexord_pid" ] && kill -9 "$vexord_pid" 2>/dev/null || true
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT
fail() {
  echo "blocked call: $*" >&2
  for f in "$data"/vexor_log.txt "$scratch"/vexord.out "$scratch"/sim.log; do
    [ -f "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }
  done
  exit 1
}
# What vexor-ctl calls the service in RUN.
ctl_label() {
  case $run in
    /run/vexor) echo "vexord (system) on $run" ;;
    /run/vexor/*) echo "vexord (line ${run#/run/vexor/}) on $run" ;;
    *) echo "vexord on $run" ;;
  esac
}
# Waits up to $2 seconds for file $1 to hold text $3.
wait_for() {
  for _ in $(seq $(( $2 * 10 ))); do
    grep -qF -- "$3" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "no \"$3\" in $1"
}

data=$home/Vexor
[ -z "$unit" ] || data=$home
mkdir -p -m 700 "$data" "$run"
printf '[common]\r\ncom=1\r\n' > "$data/vexor.ini"
printf '6135550199  03/21/24  SPAM CALLER\r\n' > "$data/block_numbers.txt"

"$sim" --link "$scratch/modem" --control "$scratch/sim.sock" \
  --transcript "$scratch/sim.log" < /dev/null > "$scratch/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do [ -S "$scratch/sim.sock" ] && [ -e "$scratch/modem" ] && break; sleep 0.1; done
[ -S "$scratch/sim.sock" ] || fail "the simulator did not start"

# Every other port names nothing, so no real serial port is touched.
run_env=(env -u DISPLAY -u APPDATA XDG_RUNTIME_DIR="$run" VEXOR_COM1="$scratch/modem")
for n in 2 3 4 5 6 7 8 9 10; do run_env+=("VEXOR_COM$n="); done
[ -z "$unit" ] || run_env+=(STATE_DIRECTORY="$home" RUNTIME_DIRECTORY="$run")
(cd "$home" && exec "${run_env[@]}" "$bin/vexord") > "$scratch/vexord.out" 2>&1 &
vexord_pid=$!
wait_for "$scratch/vexord.out" 20 "] Running Online"
wait_for "$scratch/vexord.out" 10 "] OK"

"$sim" --tell "$scratch/sim.sock" set rings 1 > /dev/null
"$sim" --tell "$scratch/sim.sock" ring 6135550199 JOHN DOE > /dev/null \
  || fail "the simulator did not ring"
wait_for "$scratch/vexord.out" 20 "Blocked Number: SPAM CALLER"
wait_for "$scratch/sim.log" 10 "ATH1"
wait_for "$scratch/sim.log" 10 "hook off"

status=$("${run_env[@]}" "$bin/vexor-ctl" status) || fail "vexor-ctl status failed"
expected="Running Online on COM1, 1 call this run, modem ok"
[ -z "$unit" ] || expected="$(ctl_label): $expected"
[ "$status" = "$expected" ] || fail "status: $status"

kill -TERM "$vexord_pid"
code=0
wait "$vexord_pid" || code=$?
vexord_pid=""
[ "$code" -eq 0 ] || fail "vexord ended with $code"
grep -qF "Program close message received." "$data/vexor_log.txt" || fail "no close line"
