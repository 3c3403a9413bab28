#!/usr/bin/env bash
# Builds everything from scratch and runs the whole test suite, lane by lane:
#   native    the native build's tests, with valgrind's memcheck under the
#             end-to-end cases
#   asan      everything again with AddressSanitizer and UndefinedBehaviorSanitizer
#   tsan      everything again with ThreadSanitizer
#   fuzz      each libFuzzer target for FUZZ_SECONDS (default 30)
#   windows   the Windows build, cross-compiled with mingw-w64, under Wine
#   bench     the benchmarks built, and the scan benchmark run once briefly
#             (it checks its outputs); timings are for bench/whole_process.sh
# A lane whose tools are missing is skipped with its reason; under CI=true a
# missing tool fails the run instead.
set -euo pipefail
cd "$(dirname "$0")/.."
source tests/wine/session.sh

skipped=()
missing() {  # lane, what is missing
  if [ "${CI:-}" = true ]; then
    echo "FAIL: the $1 lane needs $2" >&2
    exit 1
  fi
  echo "SKIP: the $1 lane, since $2 is missing"
  skipped+=("$1 ($2)")
}
have() { command -v "$1" >/dev/null; }

echo "== native"
cmake --preset default
cmake --build --preset default
ctest --preset default

echo "== asan"
cmake --preset asan
cmake --build --preset asan
ctest --preset asan

echo "== tsan"
cmake --preset tsan
cmake --build --preset tsan
ctest --preset tsan

echo "== fuzz"
if ! have clang++; then
  missing fuzz "clang++ (Debian package clang)"
elif ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  missing fuzz "libFuzzer (Debian package libclang-rt-14-dev)"
else
  cmake --preset fuzz -DFUZZ_SECONDS="${FUZZ_SECONDS:-30}"
  cmake --build --preset fuzz
  ctest --preset fuzz
fi

echo "== windows"
if ! have x86_64-w64-mingw32-g++-posix; then
  missing windows "x86_64-w64-mingw32-g++-posix (Debian package g++-mingw-w64-x86-64-posix)"
elif [ ! -f /usr/src/googletest/CMakeLists.txt ]; then
  missing windows "GoogleTest's source (Debian package googletest)"
else
  cmake --preset windows -DHOST_BIN_DIR="$PWD/build/bin"
  cmake --build --preset windows
  if ! have wine; then
    missing windows "wine (Debian packages wine and wine64)"
  else
    (
      trap wine_session_stop EXIT
      wine_session_start
      ctest --preset windows
    )
  fi
fi

echo "== bench"
if [ ! -f /usr/include/benchmark/benchmark.h ]; then
  missing bench "Google Benchmark (Debian package libbenchmark-dev)"
else
  cmake --preset bench
  cmake --build --preset bench
  build-bench/bin/scan_bench --benchmark_min_time=0.01 >/dev/null
fi

if [ ${#skipped[@]} -gt 0 ]; then
  echo "All lanes passed but these, skipped: ${skipped[*]}"
else
  echo "All lanes passed."
fi
