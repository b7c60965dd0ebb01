#!/usr/bin/env bash
# Rotates a fresh copy of the demo board with the wallspin built in $1, in this terminal, and
# then lists the screens it installed.
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
run="$here/../demo-run"
rm -rf "$run"
cp -R "$here/demo-board" "$run"
cd "$run"
stamp=$(mktemp)
touch -d '1 second ago' "$stamp"
find . -type f -exec touch -d '1 minute ago' {} +
set +e
"$build/wallspin"
status=$?
set -e
# wallspin leaves its screen as it is, and the cursor under its frame.
[[ -t 1 ]] || echo
echo "wallspin ended with exit status $status in $(pwd)"
echo "Screens installed in display/ by this run:"
# Names the source each screen was copied from: the art file whose text before its end-of-file
# mark (where a SAUCE record starts) is the installed screen.
before_mark() { LC_ALL=C awk 'BEGIN { RS = "\032" } NR == 1 { printf "%s", $0; exit }' "$1"; }
find display -type f -newer "$stamp" | sort | while read -r screen; do
  from="?"
  for source in art/*; do
    if cmp -s <(before_mark "$source") "$screen"; then from=$source; break; fi
  done
  printf '  %-20s from %s\n' "${screen#display/}" "$from"
done
rm -f "$stamp"
echo "Run it again to see other screens chosen: cd demo-run && $build/wallspin"
exit "$status"
