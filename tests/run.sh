#!/usr/bin/env bash
# Builds everything and runs the whole test suite, lane by lane, or only
# the lanes named (bash tests/run.sh windows packages); build folders left
# by an earlier run are built on, not from scratch (a fresh clone has
# none):
#   native    the native build's tests, with valgrind's memcheck under the
#             end-to-end cases and the manual pages linted
#   packages  the .deb and .tar.gz built and checked as a user receives them
#             (lintian, hardening-check, a run, under CI=true dpkg -i), the
#             source package built and built from, and under CI=true each
#             package built twice from two copies of the tree: the same bytes
#   asan      everything again with AddressSanitizer and UndefinedBehaviorSanitizer
#   tsan      everything again with ThreadSanitizer
#   fuzz      each libFuzzer target for FUZZ_SECONDS (default 30)
#   windows   the Windows build, cross-compiled with mingw-w64, under Wine;
#             then the .zip and the .msi built and checked under Wine
#   windows32 the same for 32-bit Windows
#   cross     the native build's programs and tests cross-built for s390x
#             (big-endian, no SSE2) and arm64, the tests run under qemu-user
#   bench     the benchmarks built, and the scan benchmark run once briefly
#             (it checks its outputs); timings are for bench/whole_process.sh
# Each lane first installs what it needs from Debian's archive, where that
# is missing and can be done (as root with apt-get, or through sudo without
# a password: setup/debian_packages.sh). A lane that cannot be set up is
# skipped with its reason; under CI=true it fails the run instead. A lane
# that needs the native build (its programs, test drivers or packages)
# builds it first when the native lane is not run.
set -euo pipefail
cd "$(dirname "$0")/.."
# How many jobs each build and each ctest run takes: two, as on a machine
# of two cores, unless the caller says otherwise.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-2}
source setup/debian_packages.sh
source tests/wine/session.sh
source tests/packages.sh

all_lanes=(native packages asan tsan fuzz windows windows32 cross bench)
lanes=("$@")
[ ${#lanes[@]} -gt 0 ] || lanes=("${all_lanes[@]}")
for lane in "${lanes[@]}"; do
  case " ${all_lanes[*]} " in
    *" $lane "*) ;;
    *) echo "usage: bash tests/run.sh [LANE...], the lanes: ${all_lanes[*]}" >&2; exit 2 ;;
  esac
done

skipped=()
cannot() {  # lane, what it lacks
  if [ "${CI:-}" = true ]; then
    echo "FAIL: the $1 lane needs $2" >&2
    exit 1
  fi
  echo "SKIP: the $1 lane, since it needs $2"
  skipped+=("$1 ($2)")
}
# setup LANE [STEP]: the packages of the lane's step (by default the
# lane's own, setup/debian_packages.sh) are there, or installed now.
setup() {
  local lane=$1 step=${2:-$1} packages
  read -r -a packages <<<"$(packages_of "$step")"
  install_packages "the $step step" "${packages[@]}" || { cannot "$lane" "$setup_reason"; return 1; }
}
have() { command -v "$1" >/dev/null; }

# The native build, once; $native says whether it is there.
native=no
native_build() {
  [ $native = no ] || return 0
  native=missing
  if setup native; then
    # Without these the tests that need them are skipped (under CI=true they fail).
    setup "native checks" native-checks || true
    cmake --preset default
    cmake --build --preset default
    native=yes
  fi
}

lane_native() {
  native_build
  [ $native = yes ] || return 0
  ctest --preset default
}

lane_packages() {
  native_build
  [ $native = yes ] || { cannot packages "the native build"; return 0; }
  setup packages || return 0
  setup "packages' diffs" packages-diffs || true
  check_linux_packages build
  check_source_package build
  bash tests/doc_examples.sh packages
  if [ "${CI:-}" = true ]; then
    check_reproducible release "*.deb *.tar.gz"
  fi
}

lane_sanitizer() {  # asan or tsan
  native_build
  [ $native = yes ] || { cannot "$1" "the native lane's packages"; return 0; }
  cmake --preset "$1"
  cmake --build --preset "$1"
  ctest --preset "$1"
}
lane_asan() { lane_sanitizer asan; }
lane_tsan() { lane_sanitizer tsan; }

lane_fuzz() {
  setup fuzz || return 0
  if ! have clang++; then
    cannot fuzz "clang++ (Debian package clang)"
  elif ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
    cannot fuzz "libFuzzer (Debian package libclang-rt-14-dev)"
  else
    cmake --preset fuzz -DFUZZ_SECONDS="${FUZZ_SECONDS:-30}"
    cmake --build --preset fuzz
    ctest --preset fuzz
    FUZZ_SECONDS="${FUZZ_SECONDS:-30}" bash tests/doc_examples.sh fuzz
  fi
}

# The Windows builds, 64-bit and 32-bit, each with the Windows tests under
# Wine, then their .zip and .msi checked (and under CI=true the .zip built
# twice from two copies of the tree: the same bytes). 32-bit programs need
# Wine's 32-bit loader, from the i386 architecture of Debian's archive.
lane_windows_width() {
  local lane=$1 triple compiler loader
  if [ $lane = windows ]; then
    triple=x86_64-w64-mingw32 compiler=g++-mingw-w64-x86-64-posix loader=wine64
  else
    triple=i686-w64-mingw32 compiler=g++-mingw-w64-i686-posix loader=wine32:i386
  fi
  native_build
  [ $native = yes ] || { cannot $lane "the native build (its test drivers run the .exe files)"; return 0; }
  setup $lane || return 0
  if ! have $triple-g++-posix; then
    cannot $lane "$triple-g++-posix (Debian package $compiler)"
  elif [ ! -f /usr/src/googletest/CMakeLists.txt ]; then
    cannot $lane "GoogleTest's source (Debian package googletest)"
  elif ! have wine; then
    cannot $lane "wine (Debian packages wine and $loader)"
  else
    cmake --preset $lane -DHOST_BIN_DIR="$PWD/build/bin"
    cmake --build --preset $lane
    (
      trap wine_session_stop EXIT
      wine_session_start
      ctest --preset $lane
      check_windows_packages build-$lane
    )
    bash tests/doc_examples.sh $lane build-$lane
    if [ "${CI:-}" = true ]; then
      check_reproducible $lane "*.zip"
    fi
  fi
}
lane_windows() { lane_windows_width windows; }
lane_windows32() { lane_windows_width windows32; }

# Debian builds and tests every package on other architectures too: the
# programs and tests cross-built with Debian's cross compilers (statically
# linked, GoogleTest from its source) and run under qemu-user.
lane_cross() {
  setup cross || return 0
  local arch
  for arch in s390x aarch64; do
    if ! have $arch-linux-gnu-g++ || ! have qemu-$arch; then
      cannot cross "$arch-linux-gnu-g++ and qemu-$arch (Debian packages g++-$arch-linux-gnu, qemu-user)"
      return 0
    elif [ ! -f /usr/src/googletest/CMakeLists.txt ]; then
      cannot cross "GoogleTest's source (Debian package googletest)"
      return 0
    fi
    cmake --preset cross-$arch
    cmake --build --preset cross-$arch
    ctest --preset cross-$arch
  done
}

lane_bench() {
  setup bench || return 0
  if [ ! -f /usr/include/benchmark/benchmark.h ]; then
    cannot bench "Google Benchmark (Debian package libbenchmark-dev)"
  else
    cmake --preset bench
    cmake --build --preset bench
    build-bench/bin/scan_bench --benchmark_min_time=0.01 >/dev/null
  fi
}

for lane in "${lanes[@]}"; do
  echo "== $lane"
  "lane_$lane"
done

if [ ${#skipped[@]} -gt 0 ]; then
  echo "All lanes run passed but these, skipped: ${skipped[*]}"
else
  echo "All lanes run passed: ${lanes[*]}."
fi
