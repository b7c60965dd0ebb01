#!/usr/bin/env bash
# The ARM stage of the test command: for arm64 and armhf, cross-build both programs and the
# unit tests with Debian's cross compilers (Release, no sanitizers), run the unit tests under
# qemu-user, run the programs against this machine's (arm_e2e.sh), and make the .deb of the
# architecture, which lintian must find nothing in; then check the systemd units the packages
# ship (systemd-analyze verify, and security at most "OK").
# Usage: stage.sh LINUX_BUILD_DIR JOBS [ARCHITECTURE...]   (the build directories: build-ARCH)
set -euo pipefail
linux=$(cd "$1" && pwd) jobs=${2:-2}
architectures=("${@:3}")
((${#architectures[@]})) || architectures=(arm64 armhf)
cd "$(dirname "$0")/../.."
source_dir=$(pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/wall-arm-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "arm: $*"; failures=$((failures + 1)); }

# Under qemu-user, the last two real-time signals are the emulator's own and never reach the
# program, so the test that raises every signal that would end it cannot pass there.
emulator_cannot=BreakKey.EverySignalThatWouldEndTheProgramRaisesTheFlag

for architecture in "${architectures[@]}"; do
  start=$(date +%s)
  build=$source_dir/build-$architecture
  case "$architecture" in
    arm64) qemu=qemu-aarch64 ;;
    armhf) qemu=qemu-arm ;;
    *) echo "arm: no such architecture: $architecture" >&2; exit 2 ;;
  esac
  # The gallery's drawing library is not among the cross compilers' libraries.
  cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="cmake/$architecture.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DWALL_WERROR=ON -DWALL_TESTS=ON -DWALL_BENCH=OFF \
    -DWALL_GALLERY=OFF --no-warn-unused-cli >/dev/null
  cmake --build "$build" -j "$jobs" --target wallspin wallmake unit_tests package_files

  # The summary line counts with the Linux runs' ("N tests passed, M tests failed out of T").
  # Every signal at its default, as ctest starts each test on this machine: a stage run from a
  # shell's background job inherits SIGINT and SIGQUIT ignored, which the break key's tests,
  # all in this one process here, would then never see.
  set +e
  env --default-signal "$qemu" "$build/tests/unit_tests" --gtest_brief=1 \
    --gtest_filter="-$emulator_cannot" \
    </dev/null >"$build/unit_tests.log" 2>&1
  status=$?
  set -e
  total=$(sed -nE 's/^\[==========\] ([0-9]+) tests? from .* ran.*/\1/p' "$build/unit_tests.log")
  failed=$(grep -cE '^\[  FAILED  \] [A-Za-z]' "$build/unit_tests.log" || true)
  echo "$architecture: the unit tests under $qemu (all but $emulator_cannot)"
  if ((status != 0)) || [[ -z "$total" ]]; then
    grep -E '^\[  FAILED  \]' "$build/unit_tests.log" || tail -n 20 "$build/unit_tests.log"
    echo "0% tests passed, $((failed > 0 ? failed : 1)) tests failed out of ${total:-1}"
    fail "$architecture: the unit tests failed"
  else
    echo "100% tests passed, 0 tests failed out of $total"
  fi

  bash tests/arm/arm_e2e.sh "$linux" "$build" "$architecture" "$source_dir" ||
    fail "$architecture: the programs differ from this machine's"

  # The package: made for the architecture, its programs built for it, the units in it.
  rm -f "$build"/wallspin_*.deb
  (cd "$build" && cpack -G DEB >/dev/null)
  deb=$(ls "$build"/wallspin_*_"$architecture".deb)
  [[ $(dpkg-deb -f "$deb" Architecture) == "$architecture" ]] || fail "$deb: not for $architecture"
  listing=$(dpkg-deb -c "$deb")
  for unit in wallspin@.service wallspin@.timer; do
    grep -q " ./usr/lib/systemd/system/$unit\$" <<<"$listing" || fail "$deb lacks $unit"
  done
  grep -E ' \./usr/(bin/|lib/systemd/system/)[^/]+$' <<<"$listing"
  dpkg-deb -x "$deb" "$scratch/$architecture"
  machine=$(file -b "$scratch/$architecture/usr/bin/wallspin")
  echo "$architecture: usr/bin/wallspin: $machine"
  # lintian's own note about being run as root is no finding about the package.
  findings=$(lintian "$deb" 2>&1 | grep -v '^running with root privileges is not recommended!$' || true)
  [[ -z "$findings" ]] || fail "lintian: $findings"
  echo "$architecture: $(basename "$deb"), lintian silent ($(($(date +%s) - start)) s)"
done

# The units as installed, checked against a root that holds the programs, the units and the
# system's targets they name: verify says nothing, the sandbox rates at most "OK" (4.9).
root=$scratch/${architectures[0]}
cp -n /usr/lib/systemd/system/*.target "$root/usr/lib/systemd/system/" 2>/dev/null ||
  cp -n /lib/systemd/system/*.target "$root/usr/lib/systemd/system/"
mkdir -p "$root/bbs/rotate"
instance=$(systemd-escape --path /bbs/rotate)
units=("wallspin@$instance.service" "wallspin@$instance.timer")
if verified=$(systemd-analyze verify --man=no --root="$root" "${units[@]}" 2>&1) && [[ -z "$verified" ]]; then
  echo "units: systemd-analyze verify: ${units[*]} pass"
else
  fail "systemd-analyze verify: $verified"
fi
rating=$(systemd-analyze security --offline=true --root="$root" "${units[0]}" 2>&1 |
         sed -n 's/^→ Overall exposure level for [^:]*: //p')
exposure=${rating%% *}
echo "units: systemd-analyze security: ${units[0]}: $rating"
if [[ -z "$exposure" ]] || ! awk -v e="$exposure" 'BEGIN { exit !(e <= 4.9) }'; then
  fail "the service's exposure is ${rating:-not rated}, more than 4.9"
fi

((failures == 0))
