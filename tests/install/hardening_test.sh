#!/usr/bin/env bash
# The programs of a build that is not a sanitizer build carry the usual
# hardening: PIE, stack protector, fortified functions, full RELRO with
# immediate binding (hardening-check, from devscripts). Control-flow marks
# are not asked for: this release's C runtime objects have none, so the
# linker drops them from every program (Debian's own included).
#   tests/install/hardening_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
if ! command -v hardening-check > /dev/null; then
  echo "hardening test: skipped: no hardening-check (Debian package devscripts)"
  exit 77
fi
failed=0
for program in vexord vexor-send vexor-ctl vexor-modemsim vexor; do
  [ -x "$build/$program" ] || continue
  hardening-check --nocfprotection "$build/$program" || failed=1
done
[ $failed -eq 0 ] || { echo "hardening test: a program lacks hardening" >&2; exit 1; }
echo "hardening test: passed"
