# The Debian packages that each step of the build and the tests needs, and
# their installing from Debian's archive where it can be done: as root with
# apt-get, or through sudo when that needs no password. It says what it
# installs and installs only what is missing. Where it cannot, it leaves
# the reason in $setup_reason and returns non-zero. On a system without
# dpkg and apt-get it installs nothing and leaves the checking to the step.
#
# As a command it installs what the steps named need, every step's when
# none is named:
#   bash setup/debian_packages.sh [STEP...]      the steps: see packages_of
# tests/run.sh and samples/demo.sh source it, and set up each step before
# they run it.

setup_reason=""
setup_apt_updated=no

# packages_of STEP: the packages of one step, a lane of tests/run.sh or
# the quick start; a step's "checks" are the tools of its tests beyond
# its build, and "diffs" what shows a difference between two packages.
setup_steps="quick-start native native-checks packages packages-diffs package-builds asan tsan fuzz windows windows32 cross bench"
packages_of() {
  case $1 in
    quick-start) echo cmake make g++ ;;
    native | asan | tsan) echo cmake make g++ libgtest-dev ;;
    native-checks) echo valgrind liblnk-utils libimage-exiftool-perl strace groff-base mandoc dos2unix acl ;;
    packages) echo dpkg-dev file lintian devscripts ;;
    packages-diffs) echo diffoscope-minimal ;;
    package-builds) echo cmake make g++ dpkg-dev file g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wixl msitools mandoc ;;
    fuzz) echo cmake make clang libclang-rt-14-dev ;;
    windows) echo g++-mingw-w64-x86-64-posix googletest wine wine64 wixl msitools mandoc ;;
    windows32) echo g++-mingw-w64-i686-posix googletest wine wine32:i386 wixl msitools mandoc ;;
    cross) echo cmake make qemu-user g++-s390x-linux-gnu g++-aarch64-linux-gnu googletest acl ;;
    bench) echo cmake make g++ libbenchmark-dev ;;
    *) return 1 ;;
  esac
}

# The packages of $@ that are not installed.
packages_missing() {
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q '^install ok installed$' ||
      printf '%s ' "$package"
  done
}

# install_packages STEP PACKAGE...
install_packages() {
  local step=$1 missing sudo=""
  shift
  # Elsewhere than on Debian the step's own checks tell what is missing.
  command -v dpkg-query >/dev/null && command -v apt-get >/dev/null || return 0
  missing=$(packages_missing "$@")
  [ -n "$missing" ] || return 0
  if [ "$(id -u)" != 0 ]; then
    if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
      sudo="sudo -n"
    else
      setup_reason="${missing% } (not installed; not root, and sudo asks for a password)"
      return 1
    fi
  fi
  echo "Installing for $step from Debian's archive: ${missing% }"
  # apt's own output is shown only when it fails.
  local log package arch
  log=$(mktemp "${TMPDIR:-/tmp}/apt.XXXXXX")
  # A package of another architecture (wine32:i386) needs that
  # architecture known to dpkg, and the archive's lists of it.
  for package in $missing; do
    arch=${package#*:}
    [ "$arch" != "$package" ] || continue
    if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
      $sudo dpkg --add-architecture "$arch" ||
        { rm -f "$log"; setup_reason="${missing% } (dpkg --add-architecture $arch failed)"; return 1; }
      setup_apt_updated=no
    fi
  done
  if [ "$setup_apt_updated" = no ]; then
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq >"$log" 2>&1 ||
      { cat "$log"; rm -f "$log"; setup_reason="${missing% } (apt-get update failed)"; return 1; }
    setup_apt_updated=yes
  fi
  # shellcheck disable=SC2086  # one word per package
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing >"$log" 2>&1 ||
    { cat "$log"; rm -f "$log"; setup_reason="${missing% } (apt-get install failed)"; return 1; }
  rm -f "$log"
}

# Run as a command rather than sourced.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  steps=("$@")
  [ ${#steps[@]} -gt 0 ] || read -r -a steps <<<"$setup_steps"
  wanted=()
  for step in "${steps[@]}"; do
    list=$(packages_of "$step") || { echo "usage: bash setup/debian_packages.sh [STEP...], the steps: $setup_steps" >&2; exit 2; }
    read -r -a packages <<<"$list"
    wanted+=("${packages[@]}")
  done
  install_packages "${steps[*]}" "${wanted[@]}" || { echo "Not installed: $setup_reason" >&2; exit 1; }
  echo "Installed what ${steps[*]} needs."
fi
