#!/usr/bin/env bash
# Builds both programs and runs them on the samples beside this script.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset default >/dev/null
cmake --build --preset default --target varnex link_tool >/dev/null

echo "\$ varnex samples/lines.txt build/demo/lines-crlf.txt"
mkdir -p build/demo
build/bin/varnex samples/lines.txt build/demo/lines-crlf.txt
echo "LF line ends: $(wc -c <samples/lines.txt) bytes; CR LF: $(wc -c <build/demo/lines-crlf.txt) bytes"

# link puts the shortcut on the desktop of HOME, here a folder in the build tree.
home="$PWD/build/demo/home"
mkdir -p "$home/Desktop"
echo
echo "\$ HOME=$home link samples/shortcut.txt U"
HOME="$home" XDG_CONFIG_HOME="$home/.config" build/bin/link samples/shortcut.txt U
echo "exit code $?; the shortcut went to:"
ls -l "$home/Desktop/"*.lnk
if command -v lnkinfo >/dev/null; then
  lnkinfo "$home/Desktop/Sample Editor.lnk" | grep -E 'Local path|Description|Working directory|Icon location'
fi
