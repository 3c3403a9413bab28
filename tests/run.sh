#!/usr/bin/env bash
# Builds everything from scratch and runs the whole test suite: the native
# build, then the Windows build cross-compiled with mingw-w64 and run under
# Wine. Without the cross compiler or Wine the Windows lane is skipped with
# its reason; under CI=true a missing tool fails the run instead.
set -euo pipefail
cd "$(dirname "$0")/.."
source tests/wine/session.sh

missing() {
  if [ "${CI:-}" = true ]; then
    echo "FAIL: $1 is missing" >&2
    exit 1
  fi
  echo "SKIP: the Windows lane, since $1 is missing"
}

cmake --preset default
cmake --build --preset default
ctest --preset default

if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  missing "x86_64-w64-mingw32-g++-posix (Debian package g++-mingw-w64-x86-64-posix)"
  exit 0
fi
if [ ! -f /usr/src/googletest/CMakeLists.txt ]; then
  missing "GoogleTest's source (Debian package googletest)"
  exit 0
fi
cmake --preset windows -DHOST_BIN_DIR="$PWD/build/bin"
cmake --build --preset windows

if ! command -v wine >/dev/null; then
  missing "wine (Debian packages wine and wine64)"
  exit 0
fi
(
  trap wine_session_stop EXIT
  wine_session_start
  ctest --preset windows
)
