#!/usr/bin/env bash
# Set-up, build, and the demo run or the tests, in tiers (HACKING.md tells when to use which).
#   scripts/dev.sh demo   install what is missing, build, rotate the demo board
#   scripts/dev.sh setup  list what is missing for every tier, then install it
#   scripts/dev.sh check  one build (gcc, warnings as errors, no sanitizers) and its tests: the
#                         developer's loop, about a minute or two
#   scripts/dev.sh test   install what is missing, build, run every test with gcc and with clang,
#                         each also under sanitizers, the Windows and ARM builds, the fuzzers:
#                         what CI runs
#   scripts/dev.sh fresh  the README's two commands in a new minimal Debian chroot (as root):
#                         the check of the set-up itself (scripts/fresh.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
here=$(pwd)
jobs=$(nproc 2>/dev/null || echo 2)

command=${1:-}
case "$command" in
  demo | setup | check | test) ;;
  fresh) shift; exec bash scripts/fresh.sh "$@" ;;
  *)
    echo "usage: scripts/dev.sh demo|setup|check|test|fresh" >&2
    exit 2
    ;;
esac

need_packages=()
need_reasons=()
want() { # want COMMAND-OR-FILE PACKAGE
  if [[ "$1" == /* ]]; then [[ -e "$1" ]] && return
  else command -v "$1" >/dev/null 2>&1 && return; fi
  need_packages+=("$2")
  need_reasons+=("$(printf '  %-34s for %s' "$2" "$1")")
}
want_glob() { # want_glob PATTERN PACKAGE: a file some version's directory holds
  compgen -G "$1" >/dev/null && return
  need_packages+=("$2")
  need_reasons+=("$(printf '  %-34s for %s' "$2" "${1##*/}")")
}

want cmake cmake
want g++ g++
want make make
want /usr/include/ansilove.h libansilove-dev
want /usr/include/zlib.h zlib1g-dev
# Every tier but the demo sets up for the whole test, so that the tiers share one machine set-up.
if [[ "$command" != demo ]]; then
  want /usr/include/gtest/gtest.h libgtest-dev
  want /usr/include/gmock/gmock.h libgmock-dev
  want tmux tmux
  want strace strace
  want faketime faketime
  want clang++ clang
  # The sanitizers' and libFuzzer's run-time libraries for clang (only recommended by clang).
  want_glob "/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.asan-$(uname -m).a" libclang-rt-dev
  want clang-format clang-format
  want /usr/include/fiu.h libfiu-dev
  want fiu-run fiu-utils
  want ansilove ansilove
  want python3 python3
  want chromium chromium
  want lintian lintian
  want setfacl acl
  # The tests' own root (tests/hermetic) and the power-cut tests' images need mount and losetup.
  want losetup mount
  want /usr/sbin/mkfs.ext4 e2fsprogs
  want /usr/sbin/mkfs.xfs xfsprogs
  want /usr/sbin/mkfs.btrfs btrfs-progs
  # The Windows build: MinGW-w64, GoogleTest's sources for it, and Wine's 64-bit loader and
  # server to run it. Only wine64: the tests call its loader by its own path, so a 32-bit
  # loader of any architecture (the "wine" package would pull one in) is never needed.
  want x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix
  want /usr/src/googletest/CMakeLists.txt googletest
  want /usr/lib/wine/wine64 wine64
  want unzip unzip
  # The ARM builds: Debian's cross compilers, qemu-user to run what they build, and each
  # architecture's C++ library and libfaketime beside this machine's (Debian's multiarch).
  want aarch64-linux-gnu-g++ g++-aarch64-linux-gnu
  want arm-linux-gnueabihf-g++ g++-arm-linux-gnueabihf
  want qemu-aarch64 qemu-user
  want /usr/lib/aarch64-linux-gnu/libstdc++.so.6 libstdc++6:arm64
  want /usr/lib/arm-linux-gnueabihf/libstdc++.so.6 libstdc++6:armhf
  want /usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1 libfaketime:arm64
  want /usr/lib/arm-linux-gnueabihf/faketime/libfaketime.so.1 libfaketime:armhf
  want file file
  # The packaged systemd units are checked with systemd-analyze.
  want systemd-analyze systemd
fi

# What is missing is listed first, each package with what it is for, and only then installed.
if ((${#need_packages[@]})); then
  echo "Missing packages (${#need_packages[@]}):"
  printf '%s\n' "${need_reasons[@]}"
  if [[ $(id -u) -eq 0 ]] && command -v apt-get >/dev/null; then
    echo "Installing them with apt-get ..."
    export DEBIAN_FRONTEND=noninteractive
    # A package of another architecture (libfaketime:arm64) needs that architecture known.
    for package in "${need_packages[@]}"; do
      architecture=${package#*:}
      if [[ "$architecture" != "$package" ]] &&
         ! dpkg --print-foreign-architectures | grep -qx "$architecture"; then
        dpkg --add-architecture "$architecture"
      fi
    done
    apt-get update -qq
    # Only what is asked for: a recommendation could bring in a package of a foreign
    # architecture that happens to be known (a 32-bit Wine loader for armhf, say).
    apt-get install -y -qq --no-install-recommends "${need_packages[@]}" >/dev/null
    echo "Installed: ${need_packages[*]}"
  elif [[ "$command" == check ]]; then
    # The check runs without them: the tests that need them skip (counted apart) or fail.
    echo "Not root: carrying on without them (as root: apt-get install ${need_packages[*]})" >&2
  else
    echo "Please install these packages first (as root: apt-get install ${need_packages[*]})" >&2
    exit 1
  fi
elif [[ "$command" == setup ]]; then
  echo "Nothing is missing."
fi

# Every build goes through ccache where it is installed (CMake takes the launcher from the
# environment, so the fuzzing and Windows stages' builds use it too).
if command -v ccache >/dev/null 2>&1; then
  export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}
fi

build() { # build DIR [CMAKE OPTIONS...]
  local dir=$1; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null &&
    cmake --build "$dir" -j "$jobs"
}

# The test command's stages, each timed; a failing suite does not stop the later ones, so one
# run shows every compiler's failures, and the command fails at the end.
timings=()
failures=0
timed() { # timed NAME COMMAND...
  local name=$1 start=$SECONDS status=0; shift
  echo "== $name"
  "$@" || status=$?
  local note=""
  ((status == 0)) || note="  (failed: status $status)"
  timings+=("$(printf '%-28s %5d s%s' "$name" $((SECONDS - start)) "$note")")
  return "$status"
}
suite() { # suite LAYOUT DIR [ENVIRONMENT...]: the whole ctest run of DIR, into the log
  # Every suite runs with a board's directories in the root it sees, laid out as LAYOUT says
  # (lower: /bbs/display ...; upper: /BBS/DISPLAY ...), where a mount namespace can be had: no
  # test may depend on what this machine's own root holds (tests/hermetic/run.sh).
  local layout=$1 dir=$2; shift 2
  (cd "$dir" && env "$@" bash "$here/tests/hermetic/run.sh" "$layout" \
    ctest --output-on-failure -j "$jobs") | tee -a "$log"
}
windows_stage() { # the Windows build, its unit tests under Wine, its programs against build's
  bash tests/windows/stage.sh "$here/build" "$here/build-windows" "$jobs" | tee -a "$log"
}
arm_stage() { # the ARM builds, their unit tests under qemu, their programs against build's
  bash tests/arm/stage.sh "$here/build" "$jobs" | tee -a "$log"
}
check() { # check NAME COMMAND...: a timed stage whose failure is counted, not fatal
  timed "$@" || { failures=$((failures + 1)); echo "== FAILED: $1" >&2; }
}
closing() { # the time of each stage, and one closing line over every suite in the log
  echo "== time of each stage ($jobs jobs)"
  printf '%s\n' "${timings[@]}"
  # ctest counts a skipped test among the passed ones in its summary line and lists it under
  # "The following tests did not run" as "(Skipped)" (the Windows stage says "windows: N tests
  # skipped"); the closing line counts skipped tests apart from the passed ones.
  awk '/tests passed, [0-9]+ tests failed out of/ { failed += $4; total += $NF }
       /^[[:space:]]+[0-9]* *- .*\(Skipped\)$/ { skipped++ }
       /^[a-z]+: [0-9]+ tests? skipped$/ { skipped += $2 }
       END { printf "total: %d passed, %d failed, %d skipped\n", total - failed - skipped, failed, skipped }' "$log"
  # The unit tests of the model that ran against the in-memory host (tests/support/memory_host.h)
  # rather than the disk: their suites' names end in "OnMemoryHost"; each build runs them.
  local memory='Test +#[0-9]+: [A-Za-z]+OnMemoryHost\.[A-Za-z]+ [.]+ +Passed'
  echo "on the in-memory host: $(grep -E "$memory" "$log" | grep -oE '[A-Za-z]+OnMemoryHost\.[A-Za-z]+' |
    sort -u | wc -l) tests, $(grep -cE "$memory" "$log") runs over the builds"
}

case "$command" in
  setup)
    ;;
  check)
    log=$(mktemp)
    trap 'rm -f "$log"' EXIT
    # The same build as the test's first stage (same directory and options), so a test after a
    # check builds nothing again.
    timed "build: gcc" build build -DCMAKE_CXX_COMPILER=g++ -DWALL_WERROR=ON -DWALL_TESTS=ON -DWALL_BENCH=ON || exit 1
    check "tests: gcc" suite lower build
    closing
    ((failures == 0))
    ;;
  demo)
    # The test command's first build directory and compiler, so that a test after the demo
    # configures the same build again (asking for the tests by name) instead of starting anew.
    build build -DCMAKE_CXX_COMPILER=g++ -DWALL_TESTS=OFF -DWALL_BENCH=OFF
    exec bash examples/run-demo.sh "$here/build"
    ;;
  test)
    log=$(mktemp)
    trap 'rm -f "$log"' EXIT
    # Both compilers, each without and with AddressSanitizer and UndefinedBehaviorSanitizer;
    # warnings are errors in these builds.
    san=(ASAN_OPTIONS=detect_leaks=1)
    timed "build: gcc" build build -DCMAKE_CXX_COMPILER=g++ -DWALL_WERROR=ON -DWALL_TESTS=ON -DWALL_BENCH=ON
    check "tests: gcc" suite lower build
    timed "build: gcc, sanitizers" build build-sanitize -DCMAKE_CXX_COMPILER=g++ \
      -DWALL_WERROR=ON -DWALL_SANITIZE=ON -DWALL_BENCH=OFF
    check "tests: gcc, sanitizers" suite lower build-sanitize "${san[@]}"
    timed "build: clang" build build-clang -DCMAKE_CXX_COMPILER=clang++ -DWALL_WERROR=ON
    check "tests: clang" suite upper build-clang
    timed "build: clang, sanitizers" build build-clang-sanitize -DCMAKE_CXX_COMPILER=clang++ \
      -DWALL_WERROR=ON -DWALL_SANITIZE=ON -DWALL_BENCH=OFF
    check "tests: clang, sanitizers" suite upper build-clang-sanitize "${san[@]}"
    # ThreadSanitizer over what starts threads (the gallery's workers, the background close, the
    # run's caches, acting as other users) and the tests that run it.
    timed "build: gcc, threads" build build-tsan -DCMAKE_CXX_COMPILER=g++ -DWALL_WERROR=ON \
      -DWALL_TSAN=ON -DWALL_BENCH=OFF
    threaded='^(CommitBatch|GroupCommit|HelperProcess|DirectoryCache|OutputDirectory|Rotation|FileHost|HostFile|Gallery[A-Za-z0-9]*|RunningAsRoot|TrustedPaths|FileAttacks|ScreenLease|SyncTogether|Programs/Faults|Concurrency|CheckVersusRotation)[.]'
    threads_suite() {
      (cd build-tsan && TSAN_OPTIONS=halt_on_error=1 bash "$here/tests/hermetic/run.sh" lower \
        ctest --output-on-failure -j "$jobs" -R "$threaded") | tee -a "$log"
    }
    check "tests: gcc, threads" threads_suite
    check "Windows: MinGW-w64, Wine" windows_stage
    check "ARM: arm64, armhf, qemu" arm_stage
    if [[ -x tests/fuzz/run.sh ]]; then
      check "fuzzing (clang)" bash tests/fuzz/run.sh
    fi
    # One closing line for all four runs of the suite and the Windows unit tests.
    closing
    ((failures == 0))
    ;;
esac
