#!/usr/bin/env bash
# The programs of one ARM build run headless under qemu-user against the build machine's own
# programs, at the same instants, each on a fresh copy of the demo board (examples/demo-board):
# - a rotation installs the same screens, byte for byte and name for name, and prints the same
#   --verbose lines, at each instant of a small table;
# - the check (--check) of the demo board, and of one with a misspelt source, says the same;
# - the fatal stops give the same exit status, "Runtime error" line and explanation: a missing
#   display directory, a count that is no number, a screen its owner may not write;
# - wallmake without a terminal refuses in the same words and with the same status.
# The instant is fixed with faketime on both sides: each program gets the libfaketime of its own
# architecture (Debian's multiarch: libfaketime:arm64, libfaketime:armhf), the ARM one through
# qemu's -E, so that it is preloaded into the program and not into qemu itself.
# Usage: arm_e2e.sh LINUX_BUILD_DIR ARM_BUILD_DIR DEBIAN_ARCHITECTURE SOURCE_DIR
set -euo pipefail
linux=$(cd "$1" && pwd)
arm=$(cd "$2" && pwd)
architecture=$3
source_dir=$(cd "$4" && pwd)

case "$architecture" in
  arm64) triplet=aarch64-linux-gnu qemu=qemu-aarch64 ;;
  armhf) triplet=arm-linux-gnueabihf qemu=qemu-arm ;;
  *) echo "arm_e2e: no such architecture: $architecture" >&2; exit 2 ;;
esac
native_faketime=$(ls /usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1 2>/dev/null || true)
arm_faketime=/usr/lib/$triplet/faketime/libfaketime.so.1
[[ -n "$native_faketime" ]] || { echo "arm_e2e: libfaketime not found (Debian: faketime)" >&2; exit 1; }
[[ -e "$arm_faketime" ]] || { echo "arm_e2e: $arm_faketime not found (Debian: libfaketime:$architecture)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() { echo "FAIL: $architecture: $*"; failures=$((failures + 1)); }

# run HOST INSTANT PROGRAM ARGS...: PROGRAM of HOST's build with the clock frozen at INSTANT
# (local time, UTC), headless (a new session), in the current directory.
run() {
  local host=$1 instant=$2 program=$3; shift 3
  export TZ=UTC FAKETIME="$instant" FAKETIME_DONT_FAKE_MONOTONIC=1
  if [[ "$host" == native ]]; then
    LD_PRELOAD="$native_faketime" setsid -w "$linux/$program" "$@"
  else
    setsid -w "$qemu" -E LD_PRELOAD="$arm_faketime" "$arm/$program" "$@"
  fi
}

# compare NAME INSTANT SETUP PROGRAM [ARGS...]: a fresh copy of the demo board for each host,
# SETUP (a function) applied to it, then PROGRAM on each; exit status, standard output,
# standard error and the whole board must be the same.
compare() {
  local name=$1 instant=$2 setup=$3; shift 3
  local dir=$work/$name
  mkdir -p "$dir"
  for host in native arm; do
    cp -R "$source_dir/examples/demo-board" "$dir/$host"
    "$setup" "$dir/$host"
    set +e
    (cd "$dir/$host" && run "$host" "$instant" "$@" </dev/null >"$dir/$host.out" 2>"$dir/$host.err")
    echo $? >"$dir/$host.status"
    set -e
  done
  local ok=1
  cmp -s "$dir/native.status" "$dir/arm.status" ||
    { fail "$name: exit status $(cat "$dir/native.status") here, $(cat "$dir/arm.status") on $architecture"; ok=0; }
  for stream in out err; do
    cmp -s "$dir/native.$stream" "$dir/arm.$stream" ||
      { fail "$name: standard $stream differs"; diff "$dir/native.$stream" "$dir/arm.$stream" | head -n 10 | cat -A || true; ok=0; }
  done
  diff -r "$dir/native" "$dir/arm" >"$dir/board.diff" 2>&1 ||
    { fail "$name: the boards differ"; head -n 10 "$dir/board.diff" || true; ok=0; }
  ((ok)) && echo "ok: $architecture: $name (exit status $(cat "$dir/native.status"))"
  return 0
}

as_shipped() { :; }
no_display_directory() { printf 'Night Owl BBS\r\nMarge Pinkham\r\nNOWHERE\\DISPLAY\\\r\n' >"$1/Wallspin.cfg"; }
count_no_number() { sed -i '3s/^2\r$/TWO\r/' "$1/Wallspin.dat"; grep -q $'^TWO\r$' "$1/Wallspin.dat"; }
misspelt_source() { sed -i 's/^ART\\LOGON2\.ANS\r$/ART\\LOGN2.ANS\r/' "$1/Wallspin.dat"; grep -q 'LOGN2' "$1/Wallspin.dat"; }
# Read-only for the board's user: the board belongs to nobody, so wallspin, run as root, acts
# as nobody, who may not write the screen.
read_only_screen() { chmod a-w "$1/display/logon.ans"; chown -R nobody "$1"; }

# The instants: a random set's choices depend on the time of day to the hundredth, a by-day
# set's on the day (Sunday 4 January 2026 on to Saturday 10 January).
for instant in "2026-01-04 04:00:00.25" "2026-01-05 12:34:56.78" "2026-01-07 23:59:59.99" \
               "2026-01-10 00:00:00.00"; do
  compare "rotation-${instant//[ :.]/-}" "$instant" as_shipped wallspin --verbose
done
# The frozen clock reaches the ARM program: the instants chose different screens there.
distinct=$(cat "$work"/rotation-*/arm.out | sort -u | wc -l)
((distinct > $(wc -l <"$(ls "$work"/rotation-*/arm.out | head -n 1)"))) ||
  fail "rotation: every instant chose the same screens"
compare check-as-shipped "2026-01-06 04:00:00.50" as_shipped wallspin --check
compare check-misspelt-source "2026-01-06 04:00:00.50" misspelt_source wallspin --check
compare stop-no-display-directory "2026-01-06 04:00:00.50" no_display_directory wallspin
compare stop-count-no-number "2026-01-06 04:00:00.50" count_no_number wallspin
compare stop-read-only-screen "2026-01-06 04:00:00.50" read_only_screen wallspin
compare wallmake-no-terminal "2026-01-06 04:00:00.50" as_shipped wallmake

# The comparisons mean something only where the programs did their work.
grep -q '^Runtime error' "$work/stop-count-no-number/arm.out" ||
  fail "stop-count-no-number: no Runtime error line"
[[ "$(cat "$work/check-misspelt-source/arm.status")" == 1 ]] ||
  fail "check-misspelt-source: the check did not report the misspelt source"
[[ "$(cat "$work/wallmake-no-terminal/arm.status")" == 1 ]] ||
  fail "wallmake-no-terminal: wallmake did not refuse"

if ((failures > 0)); then
  echo "arm_e2e: $architecture: $failures failed"
  exit 1
fi
echo "arm_e2e: the $architecture programs under qemu do as this machine's programs do"
