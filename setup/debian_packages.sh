# Sourced by tests/run.sh and samples/demo.sh. Installs from Debian's
# archive the packages that a step needs, where it can: as root with
# apt-get, or through sudo when that needs no password. It says what it
# installs and installs only what is missing. Where it cannot, it leaves
# the reason in $setup_reason and returns non-zero. On a system without
# dpkg and apt-get it installs nothing and leaves the checking to the step.

setup_reason=""
setup_apt_updated=no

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
