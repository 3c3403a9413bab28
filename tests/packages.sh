# Sourced by tests/run.sh: builds the packages and checks them as a user
# receives them. Each function fails (returns non-zero) at the first fault.

package_fail() { echo "FAIL: $*" >&2; return 1; }

# The lines of $2 must be those of $1, in any order.
same_lines() {
  local want got
  want=$(printf '%s\n' "$1" | sort) got=$(printf '%s\n' "$2" | sort)
  [ "$want" = "$got" ] || { echo "expected:"; echo "$want"; echo "found:"; echo "$got"; return 1; }
}

# Runs an installed varnex and shortcut program once on the samples: the
# same output and report as the build tree's varnex, and a shortcut on a
# desktop of its own. $1 varnex, $2 the shortcut program, $3 scratch folder.
run_installed() {
  local varnex=$1 shortcut=$2 scratch=$3
  "$varnex" samples/lines.txt "$scratch/out.txt" >"$scratch/report.txt" ||
    package_fail "$varnex exited with $?" || return 1
  build/bin/varnex samples/lines.txt "$scratch/want.txt" >"$scratch/want-report.txt"
  cmp -s "$scratch/out.txt" "$scratch/want.txt" && cmp -s "$scratch/report.txt" "$scratch/want-report.txt" ||
    package_fail "$varnex gave another output or report" || return 1
  mkdir -p "$scratch/home/Desktop"
  HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" "$shortcut" samples/shortcut.txt U ||
    package_fail "$shortcut exited with $?" || return 1
  [ -s "$scratch/home/Desktop/Sample Editor.lnk" ] || package_fail "$shortcut wrote no shortcut" || return 1
  if command -v lnkinfo >/dev/null; then
    lnkinfo "$scratch/home/Desktop/Sample Editor.lnk" | grep 'Local path.*: C:\\Program Files\\Sample\\editor.exe$' >/dev/null ||
      package_fail "the shortcut of $shortcut does not read back" || return 1
  fi
  echo "ran $varnex and $shortcut"
}

# The .deb and the .tar.gz of the native build in $1: their files, Debian's
# checker and the hardening of the programs, a run of each, and under
# CI=true an install with dpkg.
check_linux_packages() {
  local build=$1 name version scratch deb tgz
  name=$(sed -n 's/^LINK_PROGRAM_NAME:STRING=//p' "$build/CMakeCache.txt")
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
  rm -rf "$build/packages"
  (cd "$build" && cpack >/dev/null) || package_fail "cpack" || return 1
  deb=$build/packages/varnex-and-link_${version}_amd64.deb
  tgz=$build/packages/varnex-and-link-$version-Linux.tar.gz
  [ -f "$deb" ] && [ -f "$tgz" ] || package_fail "no $deb or $tgz" || return 1

  local files="bin/varnex
bin/$name
share/doc/varnex-and-link/README.md
share/man/man1/varnex.1.gz
share/man/man1/$name.1.gz
share/bash-completion/completions/varnex
share/bash-completion/completions/$name"
  same_lines "$(printf '%s\n' "$files" "share/doc/varnex-and-link/LICENSE.txt" | sed "s|^|varnex-and-link-$version-Linux/|")" \
             "$(tar tzf "$tgz" | grep -v '/$')" || package_fail "the files of $tgz" || return 1
  same_lines "$(printf '%s\n' "$files" share/doc/varnex-and-link/changelog.gz share/doc/varnex-and-link/copyright | sed 's|^|./usr/|')" \
             "$(dpkg-deb -c "$deb" | awk '{ print $6 }' | grep -v '/$')" || package_fail "the files of $deb" || return 1
  dpkg-deb -f "$deb" Depends | grep -q 'libc6' || package_fail "$deb depends on no libc6" || return 1
  echo "$tgz and $deb hold their files; $deb depends on: $(dpkg-deb -f "$deb" Depends)"

  # Debian's checker: no tag at error or warning level. What it says at
  # every level is shown.
  if command -v lintian >/dev/null; then
    lintian -I --pedantic "$deb" 2>&1 | grep -v 'running with root privileges' || true
    lintian --fail-on error,warning "$deb" >/dev/null 2>&1 || package_fail "lintian finds errors or warnings in $deb" || return 1
    echo "lintian: no errors or warnings in $deb"
  elif [ "${CI:-}" = true ]; then
    package_fail "lintian (Debian package lintian) is missing" || return 1
  fi

  scratch=$(mktemp -d "${TMPDIR:-/tmp}/packages.XXXXXX")
  dpkg -x "$deb" "$scratch/root" &&
    check_hardening "$scratch/root/usr/bin/varnex" "$scratch/root/usr/bin/$name" &&
    run_installed "$scratch/root/usr/bin/varnex" "$scratch/root/usr/bin/$name" "$scratch" || {
    rm -rf "$scratch"
    return 1
  }
  rm -rf "$scratch"

  # Installed for real only on a machine of its own.
  if [ "${CI:-}" = true ]; then
    [ "$(id -u)" = 0 ] || package_fail "CI=true needs root for dpkg -i" || return 1
    ! dpkg -s varnex-and-link >/dev/null 2>&1 || package_fail "varnex-and-link is installed already" || return 1
    dpkg -i "$deb" >/dev/null || package_fail "dpkg -i $deb" || return 1
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/packages.XXXXXX")
    local ran=0
    check_hardening /usr/bin/varnex "/usr/bin/$name" && man -w varnex >/dev/null && man -w "$name" >/dev/null &&
      run_installed /usr/bin/varnex "/usr/bin/$name" "$scratch" || ran=$?
    rm -rf "$scratch"
    dpkg -r varnex-and-link >/dev/null || package_fail "dpkg -r varnex-and-link" || return 1
    [ $ran = 0 ] || return 1
    [ ! -e /usr/bin/varnex ] && [ ! -e "/usr/bin/$name" ] || package_fail "dpkg -r left the programs" || return 1
    echo "installed with dpkg -i, ran, and removed"
  fi
}

# The programs are built with Debian's hardening flags (hardening-check
# from devscripts). Control-flow protection is not asked for: Debian 12's
# own start-up files lack its marks, so no program there has it.
check_hardening() {
  if ! command -v hardening-check >/dev/null; then
    [ "${CI:-}" = true ] && { package_fail "hardening-check (Debian package devscripts) is missing"; return 1; }
    return 0
  fi
  hardening-check --quiet --nocfprotection "$@" || package_fail "hardening-check: $*" || return 1
  echo "hardening-check: $* have every protection but control-flow marks"
}

# Copies the tracked files of the tree into the folder $1: a clone where
# this is a git checkout (its last commit's time stamps the packages),
# otherwise a copy.
copy_tree() {
  if [ -d .git ]; then
    git clone -q "$PWD" "$1"
  else
    mkdir -p "$1" && cp -a . "$1" && rm -rf "$1"/build*
  fi
}

# Builds the packages of a preset from two copies of the tree in folders
# of different names and depths, and requires the same bytes; on a
# mismatch, diffoscope (where it is installed) shows what differs.
# $1 the preset, $2 patterns of the packages' file names.
check_reproducible() {
  local preset=$1 pattern=$2 scratch one
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/reproducible.XXXXXX")
  local ok=0
  for copy in a b/deeper/still; do
    copy_tree "$scratch/$copy" &&
      (cd "$scratch/$copy" && cmake --preset "$preset" -DBUILD_TESTING=OFF >/dev/null &&
        cmake --build --preset "$preset" >/dev/null && cd "build-$preset" && cpack >/dev/null) || ok=1
  done
  local names="" file
  if [ $ok = 0 ]; then
    for file in $pattern; do
      for one in "$scratch"/a/build-"$preset"/packages/$file; do
        local other=$scratch/b/deeper/still/build-$preset/packages/${one##*/}
        names+=" ${one##*/}"
        if ! cmp -s "$one" "$other"; then
          ok=1
          echo "FAIL: ${one##*/} differs between two builds of the same sources" >&2
          command -v diffoscope >/dev/null && diffoscope "$one" "$other" | head -60 >&2
        fi
      done
    done
  fi
  [ $ok = 0 ] && echo "two builds of the $preset preset gave the same bytes:$names"
  rm -rf "$scratch"
  return $ok
}

# The source package: the tracked files only, and from its unpacked tree
# the quick start and the native build's tests.
check_source_package() {
  local build=$1 version scratch tarball
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
  (cd "$build" && cpack --config CPackSourceConfig.cmake >/dev/null) || package_fail "cpack (source)" || return 1
  tarball=$build/packages/varnex-and-link-$version.tar.xz
  [ -f "$tarball" ] || package_fail "no $tarball" || return 1
  if [ -d .git ]; then
    same_lines "$(git ls-files | sed "s|^|varnex-and-link-$version/|")" "$(tar tJf "$tarball" | grep -v '/$')" ||
      package_fail "the files of $tarball are not the tracked files" || return 1
  fi
  echo "$tarball holds the tracked files ($(du -h "$tarball" | cut -f1))"
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/source.XXXXXX")
  local ok=0
  tarball=$(cd "${tarball%/*}" && pwd)/${tarball##*/}
  (
    cd "$scratch" && tar xJf "$tarball" && cd "varnex-and-link-$version" &&
      bash samples/demo.sh >/dev/null &&
      cmake --preset default >/dev/null &&
      cmake --build --preset default >/dev/null &&
      ctest --preset default -LE valgrind >/dev/null &&
      (cd build && cpack -G TGZ >/dev/null) &&
      # Without git, the time stamps are the date of the newest version.
      tar tvzf build/packages/*.tar.gz | grep >/dev/null " $(sed -n 's/^## [^ ]* - //p' CHANGELOG.md | head -1) 00:00 .*/bin/varnex$" ||
      package_fail "the packages of the unpacked source do not take the changelog's date"
  ) || ok=1
  rm -rf "$scratch"
  [ $ok = 0 ] || package_fail "the unpacked $tarball does not build, run and pass its tests" || return 1
  echo "the unpacked $tarball builds, runs the quick start and passes the native tests"
}

# The .zip and the .msi of the Windows build in $1: the files of the .zip,
# their version resources and manifests as Windows reads them, a run of
# each program under Wine (the session of tests/wine/session.sh must be
# running), and the installer in a fresh Wine prefix of its own.
check_windows_packages() {
  local build=$1 version system scratch zip folder nm objdump
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
  nm=$(sed -n 's/^CMAKE_NM:FILEPATH=//p' "$build/CMakeCache.txt")
  objdump=$(sed -n 's/^CMAKE_OBJDUMP:FILEPATH=//p' "$build/CMakeCache.txt")
  system=$(sed -n 's/^set(CPACK_SYSTEM_NAME "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
  rm -rf "$build/packages"
  (cd "$build" && cpack >/dev/null) || package_fail "cpack (Windows)" || return 1
  zip=$(cd "$build" && pwd)/packages/varnex-and-link-$version-$system.zip
  folder=varnex-and-link-$version-$system
  same_lines "$folder/varnex.exe
$folder/link.exe
$folder/README.md
$folder/LICENSE.txt
$folder/varnex.html
$folder/link.html" "$(cmake -E tar tf "$zip" | grep -v '/$')" || package_fail "the files of $zip" || return 1

  scratch=$(mktemp -d "${TMPDIR:-/tmp}/packages.XXXXXX")
  (cd "$scratch" && cmake -E tar xf "$zip")
  # Text for Windows: every line of README and the licence ends with CR LF, once.
  local text
  for text in README.md LICENSE.txt; do
    [ "$(tr -cd '\n' <"$scratch/$folder/$text" | wc -c)" = "$(grep -c $'[^\r]\r$\|^\r$' "$scratch/$folder/$text")" ] &&
      ! grep -q $'\r\r' "$scratch/$folder/$text" || package_fail "$text in $zip has not CR LF line ends" || return 1
  done
  cp samples/lines.txt samples/shortcut.txt "$scratch/"
  local ran=0
  (
    cd "$scratch" || exit 1
    for program in varnex link; do
      grep -q "<title>$(echo "$program" | tr a-z A-Z)(1)</title>" "$folder/$program.html" ||
        package_fail "$program.html is not its manual page" || exit 1
      grep -q "varnex-and-link $version" "$folder/$program.html" || package_fail "$program.html is not of version $version" || exit 1
      # SEE ALSO names the other program, which a Windows reader has, and nothing else.
      local other=link
      [ $program = link ] && other=varnex
      [ "$(sed -n '/id="SEE_ALSO"/,/<\/section>/p' "$folder/$program.html" | sed 's/<[^>]*>//g' | tr -s ' \n' '  ' |
           sed 's/^ *//; s/ *$//')" = "SEE ALSO $other(1)" ] ||
        package_fail "$program.html's SEE ALSO is not $other(1) alone" || exit 1
      "$nm" "$folder/$program.exe" 2>&1 | grep -q 'no symbols' || package_fail "$program.exe is not stripped" || exit 1
      # A 32-bit program gets more than 2 GiB of address space only so.
      "$objdump" -p "$folder/$program.exe" >"$program.headers" || package_fail "objdump $program.exe" || exit 1
      [ "$system" != win32 ] || grep -q 'large address aware' "$program.headers" ||
        package_fail "$program.exe is not large-address-aware" || exit 1
      wine "$OLDPWD/$build/bin/version_info.exe" "$folder/$program.exe" | tr -d '\r' >"$program.info" ||
        package_fail "no version resource in $program.exe" || exit 1
      for line in "FileVersion: $version.0" "ProductVersion: $version.0" "String ProductName: varnex and link" \
                  "String OriginalFilename: $program.exe" "String FileVersion: $version.0" \
                  "String LegalCopyright: Copyright (c) 2026 The varnex and link authors, MIT licence"; do
        grep -qxF "$line" "$program.info" || package_fail "$program.exe: no \"$line\" in its version resource" || exit 1
      done
      grep -q '^String FileDescription: .' "$program.info" || package_fail "$program.exe has no description" || exit 1
      for line in 'requestedExecutionLevel level="asInvoker"' 35138b9a-5d96-4fbd-8e2d-a2440225f93a \
                  4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38 1f676c76-80e1-4239-95bb-83d0f6d0da78 \
                  8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a; do
        grep -qF "$line" "$program.info" || package_fail "$program.exe: no $line in its manifest" || exit 1
      done
      ! grep -q activeCodePage "$program.info" || package_fail "$program.exe changes its code page" || exit 1
    done
    wine "$folder/varnex.exe" lines.txt out.txt >report.txt || package_fail "varnex.exe exited with $?" || exit 1
    "$OLDPWD/build/bin/varnex" lines.txt want.txt >/dev/null
    cmp -s out.txt want.txt || package_fail "varnex.exe gave another output" || exit 1
    grep -q $'^count = 1\r$' report.txt || package_fail "varnex.exe printed no report" || exit 1
    rm -f "$WINE_USER_DESKTOP/Sample Editor.lnk"
    wine "$folder/link.exe" shortcut.txt U || package_fail "link.exe exited with $?" || exit 1
    [ -s "$WINE_USER_DESKTOP/Sample Editor.lnk" ] || package_fail "link.exe wrote no shortcut" || exit 1
    rm -f "$WINE_USER_DESKTOP/Sample Editor.lnk"
  ) || ran=$?
  rm -rf "$scratch"
  [ $ran = 0 ] || return 1
  echo "$zip holds its files, stripped, with their version resources and manifests; ran varnex.exe and link.exe under Wine"
  check_windows_installer "$build" "$version" "$system"
}

# The .msi in a fresh Wine prefix: installed, removed, installed again and
# removed; then an older version installed and this one over it, then
# removed. After each step the system PATH is exactly what it was with our
# folder in front, or without it, and a batch file in another folder runs
# both programs through PATH: their output and shortcut must be there
# while the product is installed, and absent once it is removed (Wine's
# cmd says nothing and exits 0 for a command it cannot find). After each
# removal neither the files nor the product are left.
check_windows_installer() {
  local build=$1 version=$2 system=$3 msi older
  msi=$(cd "$build" && pwd)/packages/varnex-and-link-$version-$system.msi
  older=$(mktemp -d "${TMPDIR:-/tmp}/older.XXXXXX")
  (cd "$build" && cpack -G External -D CPACK_PACKAGE_VERSION=0.9.0 -D CPACK_PACKAGE_DIRECTORY="$older" >/dev/null) ||
    package_fail "cpack of an older .msi" || return 1
  local ok=0
  (
    trap wine_session_stop EXIT
    wine_session_start || exit 1
    local folder before key='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
    local uninstall='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
    # The installer registers the product in the registry view of its width.
    local view=/reg:64 path_folder='C:\Program Files\varnex-and-link\'
    [ "$system" = win32 ] && view=/reg:32
    folder="$WINEPREFIX/drive_c/Program Files/varnex-and-link"
    if [ "$system" = win32 ] && [ -d "$WINEPREFIX/drive_c/Program Files (x86)" ]; then
      folder="$WINEPREFIX/drive_c/Program Files (x86)/varnex-and-link"
      path_folder='C:\Program Files (x86)\varnex-and-link\'
    fi
    installed() {  # the versions of the product that are registered
      wine reg query "$uninstall" /s $view 2>/dev/null | tr -d '\r' |
        grep -A3 'DisplayName .*varnex and link' | sed -n 's/.*DisplayVersion *REG_SZ *//p'
    }
    system_path() {
      wine reg query "$key" /v PATH | tr -d '\r' | sed -n 's/^ *PATH *REG_[A-Z_]* *//p'
    }
    local elsewhere=$WINE_SCRATCH/elsewhere
    mkdir -p "$elsewhere" && cp samples/lines.txt samples/shortcut.txt "$elsewhere/"
    printf '%s\r\n' '@echo off' 'varnex lines.txt out.txt > varnex.log' 'link shortcut.txt U > link.log' >"$elsewhere/run.bat"
    build/bin/varnex samples/lines.txt "$WINE_SCRATCH/want.txt" >/dev/null
    # step NAME yes|no: PATH and the programs after a step, with or without the product
    step() {
      local want=$before
      [ "$2" = yes ] && want="$path_folder;$before"
      [ "$(system_path)" = "$want" ] || package_fail "PATH after $1: $(system_path)" || return 1
      rm -f "$elsewhere/out.txt" "$WINE_USER_DESKTOP/Sample Editor.lnk"
      (cd "$elsewhere" && wine cmd /c run.bat >/dev/null 2>&1)
      if [ "$2" = yes ]; then
        cmp -s "$elsewhere/out.txt" "$WINE_SCRATCH/want.txt" || package_fail "varnex through PATH after $1" || return 1
        [ -s "$WINE_USER_DESKTOP/Sample Editor.lnk" ] || package_fail "link through PATH after $1" || return 1
      else
        [ ! -e "$elsewhere/out.txt" ] && [ ! -e "$WINE_USER_DESKTOP/Sample Editor.lnk" ] ||
          package_fail "the programs are still found through PATH after $1" || return 1
        [ ! -e "$folder" ] || package_fail "$1 left $folder" || return 1
        [ -z "$(installed)" ] || package_fail "$1 left the product" || return 1
      fi
      rm -f "$WINE_USER_DESKTOP/Sample Editor.lnk"
    }

    before=$(system_path)
    [ -n "$before" ] || package_fail "no system PATH in a fresh prefix" || exit 1
    wine msiexec /i "$msi" /qn || package_fail "msiexec /i $msi" || exit 1
    [ -f "$folder/varnex.exe" ] && [ -f "$folder/link.exe" ] && [ -f "$folder/README.md" ] && [ -f "$folder/LICENSE.txt" ] &&
      [ -f "$folder/varnex.html" ] && [ -f "$folder/link.html" ] ||
      package_fail "the installer put no programs into $folder" || exit 1
    step "the install" yes || exit 1
    wine msiexec /x "$msi" /qn || package_fail "msiexec /x $msi" || exit 1
    step "the removal" no || exit 1
    wine msiexec /i "$msi" /qn || package_fail "msiexec /i $msi again" || exit 1
    step "a second install" yes || exit 1
    wine msiexec /x "$msi" /qn || package_fail "msiexec /x $msi again" || exit 1
    step "a second removal" no || exit 1

    wine msiexec /i "$older"/*.msi /qn || package_fail "msiexec /i of version 0.9.0" || exit 1
    [ "$(installed)" = 0.9.0 ] || package_fail "version 0.9.0 is not installed" || exit 1
    step "the install of 0.9.0" yes || exit 1
    wine msiexec /i "$msi" /qn || package_fail "msiexec /i $msi over 0.9.0" || exit 1
    local versions
    versions=$(installed | tr '\n' ' ')
    [ "$versions" = "$version " ] || package_fail "installed versions after the upgrade: ${versions:-none}" || exit 1
    step "the upgrade" yes || exit 1
    wine msiexec /x "$msi" /qn || package_fail "msiexec /x $msi after the upgrade" || exit 1
    step "the removal after the upgrade" no || exit 1
  ) || ok=1
  rm -rf "$older"
  [ $ok = 0 ] || return 1
  echo "$msi: installed, removed, installed again, upgraded from 0.9.0 and removed, PATH exact and both programs found through it after each step"
}
