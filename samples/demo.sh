#!/usr/bin/env bash
# Builds both programs and runs them on the samples beside this script.
# What the build needs (cmake, make, g++) is installed from Debian's
# archive first where it is missing and that can be done.
set -euo pipefail
cd "$(dirname "$0")/.."
source setup/debian_packages.sh

if ! command -v cmake >/dev/null || ! command -v make >/dev/null || ! command -v g++ >/dev/null; then
  read -r -a packages <<<"$(packages_of quick-start)"
  install_packages "the quick start" "${packages[@]}" || {
    echo "The quick start needs $setup_reason." >&2
    exit 1
  }
fi

export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
bin=build-release/bin
shortcut=$(sed -n 's/^LINK_PROGRAM_NAME:STRING=//p' build-release/CMakeCache.txt)

echo "\$ varnex samples/lines.txt build/demo/lines-crlf.txt"
mkdir -p build/demo
"$bin/varnex" samples/lines.txt build/demo/lines-crlf.txt
echo "LF line ends: $(wc -c <samples/lines.txt) bytes; CR LF: $(wc -c <build/demo/lines-crlf.txt) bytes"

# The shortcut goes onto the desktop of HOME, here a folder in the build tree.
home="$PWD/build/demo/home"
mkdir -p "$home/Desktop"
echo
echo "\$ HOME=$home $shortcut samples/shortcut.txt U"
HOME="$home" XDG_CONFIG_HOME="$home/.config" "$bin/$shortcut" samples/shortcut.txt U
echo "exit code $?; the shortcut went to:"
ls -l "$home/Desktop/"*.lnk
echo
echo "\$ $shortcut --print \"$home/Desktop/Sample Editor.lnk\""
"$bin/$shortcut" --print "$home/Desktop/Sample Editor.lnk"
