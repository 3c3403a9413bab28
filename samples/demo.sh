#!/usr/bin/env bash
# Builds both programs and runs them on the samples beside this script.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset default >/dev/null
cmake --build --preset default --target varnex >/dev/null

echo "\$ varnex samples/lines.txt build/demo/lines-crlf.txt"
mkdir -p build/demo
build/bin/varnex samples/lines.txt build/demo/lines-crlf.txt
echo "LF line ends: $(wc -c <samples/lines.txt) bytes; CR LF: $(wc -c <build/demo/lines-crlf.txt) bytes"
