#!/usr/bin/env bash
# The installed systemd units: `systemd-analyze verify` finds nothing to say
# about the system unit, the unit per line and the user unit, and
# `systemd-analyze security` scores their exposure at most 2.0 (the system
# and per-line units) and 6.5 (the user unit, which a user's service manager
# can sandbox far less); each reloads with one SIGHUP.
#   tests/install/units_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
if ! command -v systemd-analyze > /dev/null \
   || ! systemd-analyze security --help 2>/dev/null | grep -q -- --offline; then
  echo "units test: skipped: no systemd-analyze with security --offline (systemd 252 or later)"
  exit 77
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "units test: $*" >&2; exit 1; }

prefix="$tmp/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
system="$prefix/lib/systemd/system"
user="$prefix/share/systemd/user"
# A user manager's paths need a run-time folder.
mkdir -m 700 "$tmp/run"
export XDG_RUNTIME_DIR="$tmp/run"

# verify ends 0 even for a key it ignores: any line it prints is a fault.
out=$(systemd-analyze verify --man=no "$system/vexord.service" "$system/vexord@.service" 2>&1) \
  || fail "verify failed: $out"
[ -z "$out" ] || fail "verify of the system units: $out"
out=$(systemd-analyze --user verify --man=no "$user/vexord.service" 2>&1) \
  || fail "verify failed: $out"
[ -z "$out" ] || fail "verify of the user unit: $out"

# Each ExecReload= line runs: a reload is one SIGHUP, not one per line.
for unit in "$system/vexord.service" "$system/vexord@.service" "$user/vexord.service"; do
  [ "$(grep -c '^ExecReload=' "$unit")" -eq 1 ] || fail "$(basename "$unit"): not one ExecReload="
done

# Prints the overall exposure of unit file $2 (manager flag $1) times ten.
exposure() {
  systemd-analyze $1 security --offline=true "$2" 2>&1 \
    | sed -n 's/^→ Overall exposure level for .*: \([0-9]*\)\.\([0-9]\).*/\1\2/p'
}
# The unit per line is scored as an instance, as systemd runs it.
cp "$system/vexord@.service" "$tmp/vexord@ttyUSB0.service"
for check in "--system $system/vexord.service 20" "--system $tmp/vexord@ttyUSB0.service 20" \
             "--user $user/vexord.service 65"; do
  read -r manager file limit <<< "$check"
  score=$(exposure "$manager" "$file")
  [ -n "$score" ] || fail "no exposure level for $file"
  echo "units test: $(basename "$file"): exposure $((score / 10)).$((score % 10))"
  [ "$score" -le "$limit" ] || fail "$(basename "$file") is exposed above $((limit / 10)).$((limit % 10))"
done
echo "units test: passed"
