# Sourced by tests/run.sh: a throwaway Wine prefix and HOME for the tests of
# the Windows build, so that nothing is written outside a scratch folder.
# Wine's server is started and warmed up here, outside ctest: its
# background processes would otherwise hold ctest's output pipe open.

wine_session_start() {
  WINE_SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/wine-tests.XXXXXX")
  export HOME="$WINE_SCRATCH/home"
  export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
  export WINEPREFIX="$WINE_SCRATCH/prefix" WINEARCH=win64 WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  export LANG=C.UTF-8 LC_ALL=C.UTF-8
  unset DISPLAY WAYLAND_DISPLAY
  mkdir -p "$HOME/Desktop" "$WINEPREFIX"
  wineserver -p >/dev/null 2>&1 </dev/null
  wine wineboot -i >/dev/null 2>&1 </dev/null

  local user
  user=$(id -un)
  # The prefix's user desktop is a link to $HOME/Desktop; the shared one a
  # folder of the prefix.
  export WINE_USER="$user"
  export WINE_USER_PROFILE_DESKTOP="$WINEPREFIX/drive_c/users/$user/Desktop"
  export WINE_USER_DESKTOP="$HOME/Desktop"
  export WINE_USER_DESKTOP_WIN="C:\\users\\$user\\Desktop"
  export WINE_SHARED_DESKTOP="$WINEPREFIX/drive_c/users/Public/Desktop"
  export WINE_SHARED_DESKTOP_WIN="C:\\users\\Public\\Desktop"
  if [ ! -d "$WINE_SHARED_DESKTOP" ] || [ ! -d "$WINE_USER_PROFILE_DESKTOP" ]; then
    echo "Wine prefix has no desktops where expected" >&2
    return 1
  fi
}

wine_session_stop() {
  [ -n "${WINE_SCRATCH:-}" ] || return 0
  local socket=""
  [ -f "$WINEPREFIX/wineserver" ] && socket=$(cat "$WINEPREFIX/wineserver")
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  [ -n "$socket" ] && rm -rf "${TMPDIR:-/tmp}/$socket"
  rm -rf "$WINE_SCRATCH"
  WINE_SCRATCH=""
}
