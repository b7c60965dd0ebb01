#!/usr/bin/env bash
# Installs the build into a scratch prefix (DESTDIR) and runs both programs from there with no
# terminal; then builds the Debian package, checks its fields and file list, runs lintian on it
# (when installed: any error or warning fails), unpacks it and runs the programs from the
# unpacked tree.
#   install_test.sh BUILD-DIRECTORY
set -euo pipefail
# (grep -q reads from a here-string, not a pipe: under pipefail a writer cut off early fails.)
build=$(cd "$1" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/wall-install-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "install test: $*" >&2; exit 1; }

# A tiny board: one random set of one choice, installed into display/.
board="$scratch/board"
mkdir -p "$board/display" "$board/art"
printf 'Board\r\nSysop\r\ndisplay\\\r\n' >"$board/Wallspin.cfg"
printf 'LOGON\r\nYES\r\n0\r\nART\\LOGON.ANS\r\nNONE\r\nNONE\r\n********\r\n' >"$board/Wallspin.dat"
printf 'hello\nworld\r\n' >"$board/art/logon.ans"

# Runs TREE's programs headless on the board: wallspin installs the screen, wallmake refuses.
run_programs() {
  local tree=$1
  rm -f "$board/display/"*
  local status=0
  (cd "$board" && setsid -w "$tree/usr/bin/wallspin" </dev/null >"$scratch/out" 2>"$scratch/err") ||
    status=$?
  ((status == 0)) || fail "$tree: wallspin exit $status: $(cat "$scratch/out" "$scratch/err")"
  [[ $(cat "$board/display/LOGON.ans") == $'hello\nworld\r' ]] ||
    fail "$tree: the screen was not installed: $(ls -a "$board/display")"
  status=0
  (cd "$board" && setsid -w "$tree/usr/bin/wallmake" </dev/null >"$scratch/out" 2>"$scratch/err") ||
    status=$?
  ((status == 1)) || fail "$tree: wallmake headless exit $status"
  grep -q "needs a terminal" "$scratch/err" || fail "$tree: wallmake said: $(cat "$scratch/err")"
  # The gallery: wallspin runs the wallspin-gallery installed beside it.
  if ((gallery)); then
    rm -rf "$scratch/gallery"
    status=0
    (cd "$board" && "$tree/usr/bin/wallspin" --gallery "$scratch/gallery" </dev/null \
      >"$scratch/out" 2>"$scratch/err") || status=$?
    ((status == 0)) || fail "$tree: wallspin --gallery exit $status: $(cat "$scratch/err")"
    [[ -s "$scratch/gallery/index.html" ]] || fail "$tree: no gallery page"
  fi
}

# The gallery's program is built (and so installed) where libansilove was found.
gallery=0 programs=(wallspin wallmake)
[[ -x "$build/wallspin-gallery" ]] && gallery=1 programs+=(wallspin-gallery)

# 1. cmake --install into a scratch prefix.
DESTDIR="$scratch/root" cmake --install "$build" --prefix /usr >/dev/null
docs=(usr/share/doc/wallspin/copyright usr/share/doc/wallspin/changelog.Debian.gz
  usr/share/doc/wallspin/README.md.gz usr/share/doc/wallspin/GUIDE.md.gz
  usr/share/doc/wallspin/SCHEDULING.md.gz
  usr/share/doc/wallspin/COMPATIBILITY.md.gz)
installed=("${docs[@]}")
for program in "${programs[@]}"; do
  installed+=("usr/bin/$program" "usr/share/man/man1/$program.1.gz")
done
for file in "${installed[@]}"; do
  [[ -e "$scratch/root/$file" ]] || fail "not installed: /$file"
done
grep -q "wallspin -C" <<<"$(gzip -dc "$scratch/root/usr/share/doc/wallspin/SCHEDULING.md.gz")" ||
  fail "SCHEDULING.md.gz is not the scheduling page"
[[ -x "$scratch/root/usr/bin/wallspin" && -x "$scratch/root/usr/bin/wallmake" ]] ||
  fail "the programs are not executable"
if command -v groff >/dev/null; then
  for page in "${programs[@]}"; do
    warnings=$(gzip -dc "$scratch/root/usr/share/man/man1/$page.1.gz" |
      LC_ALL=C.UTF-8 groff -t -man -Tutf8 -ww -z 2>&1)
    [[ -z "$warnings" ]] || fail "$page.1: $warnings"
  done
fi
run_programs "$scratch/root"

# 2. The Debian package.
(cd "$scratch" && cpack --config "$build/CPackConfig.cmake" -B "$scratch/package" >/dev/null) ||
  fail "cpack failed"
deb=$(ls "$scratch"/package/wallspin_*.deb 2>/dev/null | head -n 1)
[[ -n "$deb" ]] || fail "no .deb made: $(ls "$scratch/package")"
[[ $(dpkg-deb -f "$deb" Package) == wallspin ]] || fail "package name"
[[ $(dpkg-deb -f "$deb" Section) == misc ]] || fail "section"
[[ -n $(dpkg-deb -f "$deb" Maintainer) ]] || fail "no maintainer"
grep -q libc6 <<<"$(dpkg-deb -f "$deb" Depends)" || fail "no dependency on libc6"
grep -q "display-screen rotator" <<<"$(dpkg-deb -f "$deb" Description)" || fail "description"
listing=$(dpkg-deb -c "$deb")
for file in "${installed[@]/#/./}" ./usr/lib/systemd/system/wallspin@.service \
  ./usr/lib/systemd/system/wallspin@.timer; do
  grep -q " $file\$" <<<"$listing" || fail "the package lacks $file"
done
# The units are the sysop's to enable: the package runs no script that could.
control=$(dpkg-deb -I "$deb")
if grep -qE '^ +[0-9]+ bytes, +[0-9]+ lines +\*? *(pre|post)(inst|rm) ' <<<"$control"; then
  fail "the package has maintainer scripts: $control"
fi
if command -v lintian >/dev/null; then
  # lintian's own note about being run as root is no finding about the package.
  findings=$(lintian "$deb" 2>&1 | grep -v '^running with root privileges is not recommended!$' || true)
  [[ -z "$findings" ]] || fail "lintian: $findings"
else
  echo "install test: lintian is not installed; the package was not checked by it"
fi
dpkg-deb -x "$deb" "$scratch/unpacked"
run_programs "$scratch/unpacked"
echo "install test: installed and packaged $(basename "$deb"); both programs ran from each"
