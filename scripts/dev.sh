#!/usr/bin/env bash
# Set-up, build, and either the demo run or the whole test suite.
#   scripts/dev.sh demo   install what is missing, build, rotate the demo board
#   scripts/dev.sh test   install what is missing, build, run every test (also under sanitizers)
set -euo pipefail
cd "$(dirname "$0")/.."
here=$(pwd)
jobs=$(nproc 2>/dev/null || echo 2)

need_packages=()
want() { # want COMMAND-OR-FILE PACKAGE
  if [[ "$1" == /* ]]; then [[ -e "$1" ]] || need_packages+=("$2")
  else command -v "$1" >/dev/null 2>&1 || need_packages+=("$2"); fi
}

want cmake cmake
want g++ g++
want make make
want /usr/include/ansilove.h libansilove-dev
if [[ "${1:-}" == test ]]; then
  want /usr/include/gtest/gtest.h libgtest-dev
  want /usr/include/gmock/gmock.h libgmock-dev
  want tmux tmux
  want faketime faketime
  want clang++ clang
  want /usr/include/fiu.h libfiu-dev
  want fiu-run fiu-utils
  want ansilove ansilove
  want python3 python3
  want chromium chromium
  want lintian lintian
  want setfacl acl
  want /usr/sbin/mkfs.ext4 e2fsprogs
  want /usr/sbin/mkfs.xfs xfsprogs
  want /usr/sbin/mkfs.btrfs btrfs-progs
  # The Windows build: MinGW-w64, GoogleTest's sources for it, and Wine to run it.
  want x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix
  want /usr/src/googletest/CMakeLists.txt googletest
  want wine wine
  want /usr/lib/wine/wine64 wine64
  want unzip unzip
fi

if ((${#need_packages[@]})); then
  if [[ $(id -u) -eq 0 ]] && command -v apt-get >/dev/null; then
    echo "Installing: ${need_packages[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${need_packages[@]}" >/dev/null
  else
    echo "Please install these packages first (as root: apt-get install ${need_packages[*]})" >&2
    exit 1
  fi
fi

build() { # build DIR [CMAKE OPTIONS...]
  local dir=$1; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

case "${1:-}" in
  demo)
    build build -DWALL_TESTS=OFF -DWALL_BENCH=OFF
    exec bash examples/run-demo.sh "$here/build"
    ;;
  test)
    log=$(mktemp)
    trap 'rm -f "$log"' EXIT
    build build
    (cd build && ctest --output-on-failure -j "$jobs") | tee -a "$log"
    echo "== again with AddressSanitizer and UndefinedBehaviorSanitizer"
    build build-sanitize -DWALL_SANITIZE=ON -DWALL_BENCH=OFF
    (cd build-sanitize && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j "$jobs") |
      tee -a "$log"
    echo "== Windows: cross-built with MinGW-w64, run under Wine"
    bash tests/windows/stage.sh "$here/build" "$here/build-windows" "$jobs" | tee -a "$log"
    if [[ -x tests/fuzz/run.sh ]]; then
      echo "== fuzzing"
      bash tests/fuzz/run.sh
    fi
    # One closing line for both runs of the suite.
    awk '/tests passed, [0-9]+ tests failed out of/ { failed += $4; total += $NF }
         END { printf "total: %d passed, %d failed\n", total - failed, failed }' "$log"
    ;;
  *)
    echo "usage: scripts/dev.sh demo|test" >&2
    exit 2
    ;;
esac
