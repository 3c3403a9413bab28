#!/usr/bin/env bash
# Builds every package from this tree into packages/, each with its
# .sha256: the .deb and the .tar.gz for Linux (this machine's
# architecture), the .zip and the .msi for 64-bit and for 32-bit Windows
# (cross-built with mingw-w64), and the source package (.tar.xz).
# It first installs what the builds need from Debian's archive, where that
# is missing (as root, or through sudo without a password).
#
#   bash packaging/build.sh
#
# The builds go into build-packages/, anew each time; the same commit gives
# the same bytes.
set -euo pipefail
cd "$(dirname "$0")/.."
source setup/debian_packages.sh
read -r -a needed <<<"$(packages_of package-builds)"
install_packages "the package builds" "${needed[@]}" || { echo "Cannot build the packages: $setup_reason" >&2; exit 1; }
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

rm -rf build-packages packages
mkdir -p packages
# build PRESET FOLDER: the programs alone, no tests, and their packages.
build() {
  echo "Building the packages of the $1 preset"
  cmake --preset "$1" -B "build-packages/$2" -DBUILD_TESTING=OFF >/dev/null
  cmake --build "build-packages/$2" >/dev/null
  (cd "build-packages/$2" && cpack >/dev/null)
}
build release linux
(cd build-packages/linux && cpack --config CPackSourceConfig.cmake >/dev/null)
build windows win64
build windows32 win32
# Each package with its checksum (CPack's, or one made here where it
# wrote none).
for file in build-packages/*/packages/*; do
  case $file in
    *.deb | *.tar.gz | *.tar.xz | *.zip | *.msi)
      cp "$file" packages/
      if [ -f "$file.sha256" ]; then cp "$file.sha256" packages/; else (cd packages && sha256sum "${file##*/}" >"${file##*/}.sha256"); fi ;;
  esac
done
echo "The packages, in packages/:"
(cd packages && ls -1 | grep -v '\.sha256$' && sha256sum --quiet -c ./*.sha256)
