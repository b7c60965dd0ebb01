#!/usr/bin/env bash
# Rotates a fresh copy of the demo board with the wallspin built in $1, in this terminal, and
# then lists the screens it installed (as wallspin --verbose names them).
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
run="$(cd "$here/.." && pwd)/demo-run"
rm -rf "$run"
cp -R "$here/demo-board" "$run"
cd "$run"
set +e
# --verbose names each installed screen and its source; on a terminal the lines follow the
# drawn screen.
"$build/wallspin" --verbose >"$run/.installed"
status=$?
set -e
# wallspin leaves its screen as it is, and the cursor under its frame.
[[ -t 1 ]] || echo
echo "wallspin ended with exit status $status in $(pwd)"
echo "Screens installed by this run, and the source of each:"
sed 's/^/  /' "$run/.installed"
rm -f "$run/.installed"
# The whole rotation at a glance: every set's choices drawn on one page.
if "$build/wallspin" -C "$run" --gallery "$run/gallery" >/dev/null; then
  echo "The gallery of every screen of the board: file://$run/gallery/index.html"
fi
echo "Run it again to see other screens chosen: $build/wallspin -C $run --verbose"
echo "Check the board without changing it: $build/wallspin -C $run --check"
exit "$status"
