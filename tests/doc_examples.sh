#!/usr/bin/env bash
# Runs the examples of README.md, docs/ and the manual pages exactly as they
# are written, each in a scratch folder of its own with the files it works
# on, and checks that each gives what its text says.
#
#   bash tests/doc_examples.sh native BIN      the sh examples, with the programs of BIN on PATH
#   bash tests/doc_examples.sh packages        the package builds, in a clone of the tree
#   bash tests/doc_examples.sh windows BUILD   the batch files under Wine, with the .msi of
#                                              BUILD installed; the Wine prefix example; the
#                                              Windows packages built (windows32 for the
#                                              32-bit build: the same without the packages)
#   bash tests/doc_examples.sh fuzz            the fuzzing example
#
# Every example must be known here, with the lane that runs it: an example
# that nothing runs fails every lane. An example is known by its document
# and its last line.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
lane=$1
arg=${2:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/doc-examples.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The examples, one file each: N.sh or N.bat, and N.where (document, last line).
extract() {
  local doc
  mkdir -p "$work/examples"
  for doc in README.md $(cd "$root" && ls docs/*.md); do
    awk -v doc="$doc" -v out="$work/examples" '
      function flush() { if (n > 0) { for (i = 1; i <= n; i++) print lines[i] > (out "/" count "." lang); close(out "/" count "." lang);
                                      print doc "\t" lines[n] > (out "/" count ".where"); close(out "/" count ".where") } }
      /^ *```(sh|bat)$/ && !inside { inside = 1; lang = $0; sub(/^ *```/, "", lang); indent = index($0, "`") - 1; n = 0; count = FILENAME "-" NR; gsub(/[\/.]/, "_", count); next }
      /^ *```$/ && inside { inside = 0; flush(); next }
      inside { line = $0; lines[++n] = substr(line, indent + 1) }
    ' "$root/$doc"
  done
  for doc in man/varnex.1 man/mklnk.1; do
    awk -v doc="$doc" -v out="$work/examples" '
      function unroff(s) { gsub(/\\\(rs/, "\\", s); gsub(/\\-/, "-", s); gsub(/\\\(aq/, "\047", s); gsub(/\\\(dq/, "\"", s);
                           gsub(/\\\*\(PN/, "mklnk", s); gsub(/\\&/, "", s); return s }
      /^\.SH / { examples = ($0 == ".SH EXAMPLES"); next }
      /^\.\\" an example$/ { marked = 1; next }
      (examples || marked) && $0 == ".nf" { inside = 1; marked = 0; n = 0; bat = 0; next }
      examples && $0 == ".fi" && inside { inside = 0; lang = bat ? "bat" : "sh"; count = FILENAME "-" NR; gsub(/[\/.]/, "_", count);
                                          for (i = 1; i <= n; i++) print lines[i] > (out "/" count "." lang); close(out "/" count "." lang);
                                          print doc "\t" lines[n] > (out "/" count ".where"); close(out "/" count ".where"); next }
      inside { s = unroff($0); lines[++n] = s; if (s ~ /%%|errorlevel|^>+ /) bat = 1 }
    ' "$root/$doc"
  done
}

# plan DOCUMENT LASTLINE: the lane that runs the example and how ("run"
# with a setup and a check of its own below, or "elsewhere" where another
# part of the suite runs exactly these commands).
plan() {
  case "$1|$2" in
    "README.md|bash samples/demo.sh") echo "packages elsewhere: check_source_package runs it in the unpacked source" ;;
    "README.md|bash tests/run.sh") echo "native elsewhere: .ci/run runs it, and is the suite" ;;
    "README.md|cmake --install build-release --prefix ~/.local") echo "packages run install_from_sources" ;;
    "README.md|sha256sum -c varnex-and-link_"*".deb.sha256") echo "packages run check_a_download" ;;
    "README.md|done") echo "native run convert_a_folder" ;;
    "README.md|esac" | "man/varnex.1|esac") echo "native run info_case" ;;
    "README.md|echo %LF% LF, %CRLF% CR LF, %CR% lone CR") echo "windows run info_batch" ;;
    "README.md|for f in dos/*.txt; do varnex --to-lf --keep-date \"\$f\" \"unix/\${f#dos/}\" >>varnex.log || echo \"\$f: code \$?\"; done") echo "native run to_lf_loop" ;;
    "README.md|varnex --escapes dos\\a.txt joined.txt \"\\r\\n\" \"\\t\" >> varnex.log") echo "windows run to_lf_batch" ;;
    "man/varnex.1|varnex --to-crlf --keep-date notes.txt notes-dos.txt >> varnex.log") echo "windows run info_convert_batch" ;;
    "man/varnex.1|varnex --to-lf --keep-date notes-dos.txt notes-unix.txt >/dev/null") echo "native run to_lf_keep_date" ;;
    "man/varnex.1|varnex --escapes notes.txt one-line.txt \"\\r\\n\" \" \" >/dev/null") echo "native run escapes_join" ;;
    "README.md|)") echo "windows run convert_a_folder_batch" ;;
    "README.md|varnex data.txt clean.txt \"\$(printf '\\t')\" \"\" >/dev/null") echo "native run template" ;;
    "README.md|if errorlevel 1 echo no shortcut, see link.log") echo "windows run link_batch" ;;
    "README.md|HOME=\"\$PWD/share\" XDG_CONFIG_HOME= mklnk editor.txt U || echo \"code \$?\"" | \
    "man/mklnk.1|HOME=\"\$PWD/share\" XDG_CONFIG_HOME= mklnk editor.txt U || echo \"code \$?\"") echo "native run link_into_share" ;;
    "README.md|XDG_CONFIG_HOME=\"\$PWD/cfg\" mklnk editor.txt U || echo \"code \$?\"" | \
    "man/mklnk.1|XDG_CONFIG_HOME=\"\$PWD/cfg\" mklnk editor.txt U || echo \"code \$?\"") echo "native run link_into_folder" ;;
    "README.md|HOME=\"\$prefix/drive_c/users/Public\" XDG_CONFIG_HOME= mklnk editor.txt U || echo \"code \$?\"") echo "windows run link_for_wine" ;;
    "README.md|for f in by-varnex.txt by-unix2dos.txt by-sed.txt; do echo \"\$f:\"; od -c \"\$f\"; done") echo "native run three_tools" ;;
    "README.md|mklnk notes.txt U && echo written") echo "native run link_keys" ;;
    "README.md|ctest --preset default -R VarnexFiles.FullDiskIsAFailure   # one test by name") echo "native elsewhere: the native lane runs these very commands, the one test among the others" ;;
    "README.md|(cd build-release && cpack && cpack --config CPackSourceConfig.cmake)") echo "packages run build_linux_packages" ;;
    "README.md|(cd build-windows && cpack)") echo "windows run build_windows_packages" ;;
    "docs/testing.md|build-fuzz/bin/fuzz_lnk -max_total_time=60 build-fuzz/fuzz/fuzz_lnk/corpus tests/fuzz/corpus/fuzz_lnk") echo "fuzz run fuzz_one" ;;
    "man/varnex.1|done") echo "native run convert_a_folder_quietly" ;;
    "man/varnex.1|)") echo "windows run convert_a_folder_batch" ;;
    "man/varnex.1|varnex data.txt clean.txt \"\$(printf '\\t')\" \"\"") echo "native run template" ;;
    "man/mklnk.1|C:\\Users\\Public\\Documents") echo "native elsewhere: a parameter file, which the examples after it read" ;;
    "man/mklnk.1|mklnk editor.txt U && echo \"written\"") echo "native run link_written" ;;
    "man/mklnk.1|if errorlevel 1 echo no shortcut, code %errorlevel%, see link.log") echo "windows run link_batch" ;;
    "man/mklnk.1|if errorlevel 1 echo no shortcut with keys, see link.log") echo "windows run link_keys_batch" ;;
    "man/mklnk.1|mklnk --folder \"\${WINEPREFIX:-\$HOME/.wine}/drive_c/users/Public/Desktop\" editor.txt") echo "native run link_into_folders" ;;
    "man/mklnk.1|if errorlevel 1 echo no shortcut in the Start Menu, see link.log") echo "windows run link_start_menu_batch" ;;
    "man/mklnk.1|mklnk --folder backup copy.txt && echo \"copied\"") echo "native run link_copied" ;;
    "man/mklnk.1|done") echo "native run links_to_the_old_server" ;;
    *) echo "unknown" ;;
  esac
}

lf_text() { printf 'one\ntwo\n' >a.txt; printf 'x\n' >b.txt; }
editor_params() {
  printf '%s\n' Editor 'C:\Program Files\Editor\edit.exe' 'C:\Program Files\Editor\edit.ico' \
    'C:\Users\Public\Documents' >editor.txt
}
target_of() { lnkinfo "$1" 2>/dev/null | sed -n 's/^\tLocal path[^:]*: //p'; }

# Each example's files before it runs ($1 the example), and its check
# after ($2 what it printed).
setup_convert_a_folder() { lf_text; }
check_convert_a_folder() {
  [ "$(cat dos/a.txt)" = "$(printf 'one\r\ntwo\r')" ] && [ "$(od -c dos/b.txt | head -1)" = "$(printf 'x\r\n' | od -c | head -1)" ] &&
    grep -q '^count = 1$' varnex.log && [ -z "$1" ]
}
setup_convert_a_folder_quietly() { lf_text; }
check_convert_a_folder_quietly() { cmp -s dos/a.txt <(printf 'one\r\ntwo\r\n') && [ -z "$1" ]; }
crlf_text() { printf 'a\r\nb\r\n' >"$1"; touch -d '2020-02-03 04:05:06' "$1"; }
same_date() { [ "$(stat -c %Y "$1")" = "$(stat -c %Y "$2")" ]; }
setup_info_case() { crlf_text notes.txt; }
check_info_case() { [ "$1" = "notes.txt: CR LF line ends" ]; }
setup_to_lf_keep_date() { crlf_text notes-dos.txt; }
check_to_lf_keep_date() { cmp -s notes-unix.txt <(printf 'a\nb\n') && same_date notes-dos.txt notes-unix.txt && [ -z "$1" ]; }
setup_escapes_join() { crlf_text notes.txt; }
check_escapes_join() { [ "$(cat one-line.txt)" = "a b " ] && [ -z "$1" ]; }
setup_to_lf_loop() { mkdir -p dos; crlf_text dos/a.txt; crlf_text dos/b.txt; }
check_to_lf_loop() {
  cmp -s unix/a.txt <(printf 'a\nb\n') && cmp -s unix/b.txt <(printf 'a\nb\n') && same_date dos/a.txt unix/a.txt &&
    [ -z "$1" ]
}
setup_template() { printf '<h1>$title</h1>\n' >template.html; printf 'a\tb\tc\n' >data.txt; }
check_template() { [ "$(cat index.html)" = "<h1>Release notes</h1>" ] && [ "$(cat clean.txt)" = abc ]; }
setup_link_into_share() { :; }
check_link_into_share() { [ -z "$1" ] && [ "$(target_of "share/Desktop/Editor.lnk")" = 'C:\Program Files\Editor\edit.exe' ]; }
setup_link_into_folder() { editor_params; }
check_link_into_folder() { [ -z "$1" ] && [ "$(target_of "links/Editor.lnk")" = 'C:\Program Files\Editor\edit.exe' ]; }
setup_three_tools() { :; }
check_three_tools() {
  cmp -s by-varnex.txt <(printf 'a\r\r\nb\r\nc') && cmp -s by-unix2dos.txt <(printf 'a\r\nb\r\nc') &&
    cmp -s by-sed.txt <(printf 'a\r\r\nb\r\nc\r') && [ "$(grep -c '^by-.*\.txt:$' <<<"$1")" = 3 ]
}
setup_link_keys() { :; }
check_link_keys() {
  local tags
  tags=$(exiftool -n -s -s -LNK:all "$HOME/Desktop/Notes.lnk")
  [ "$1" = written ] && grep -qx 'CommandLineArguments: /A notes.txt' <<<"$tags" &&
    grep -qx 'RunWindow: 3' <<<"$tags" && grep -qx 'HotKey: 1614' <<<"$tags" &&
    grep -qx 'WorkingDirectory: %USERPROFILE%\\Documents' <<<"$tags"
}
setup_link_written() { editor_params; mkdir -p "$HOME/Desktop"; }
# A prefix of its own, with the folder a new prefix has.
setup_link_into_folders() { editor_params; export WINEPREFIX=$PWD/prefix; mkdir -p prefix/drive_c/users/Public/Desktop; }
check_link_into_folders() {
  [ -z "$1" ] && [ "$(target_of share/Tools/Editor.lnk)" = 'C:\Program Files\Editor\edit.exe' ] &&
    [ "$(target_of prefix/drive_c/users/Public/Desktop/Editor.lnk)" = 'C:\Program Files\Editor\edit.exe' ]
}
setup_link_copied() { editor_params; mkdir -p share/Tools; mklnk --folder share/Tools editor.txt; }
check_link_copied() { [ "$1" = copied ] && cmp -s backup/Editor.lnk share/Tools/Editor.lnk && cmp -s copy.txt editor.txt; }
setup_links_to_the_old_server() {
  mkdir -p share/Tools
  printf '%s\n' Old '\\oldsrv\tools\app.exe' '' '\\oldsrv\tools' > old.txt
  printf '%s\n' Local 'C:\Tools\local.exe' > local.txt
  mklnk --folder share/Tools old.txt && mklnk --folder share/Tools local.txt
}
check_links_to_the_old_server() {
  [ "$1" = share/Tools/Old.lnk ] && lnkinfo share/Tools/Old.lnk | grep -qxF $'\tNetwork path\t\t\t: \\\\newsrv\\tools\\app.exe' &&
    [ "$(target_of share/Tools/Local.lnk)" = 'C:\Tools\local.exe' ]
}
check_link_written() { [ "$1" = written ] && [ "$(target_of "$HOME/Desktop/Editor.lnk")" = 'C:\Program Files\Editor\edit.exe' ]; }

setup_convert_a_folder_batch() { lf_text; }
# A batch file echoes its commands; what it prints of its own is the test.
check_convert_a_folder_batch() {
  cmp -s dos/a.txt <(printf 'one\r\ntwo\r\n') && grep -q 'count = 1' varnex.log && ! grep -q '^[^ ]*\.txt failed' <<<"$1"
}
setup_info_batch() { crlf_text notes.txt; }
check_info_batch() { grep -qx 'notes.txt already has CR LF line ends' <<<"$1" && grep -qx '0 LF, 2 CR LF, 0 lone CR' <<<"$1"; }
setup_info_convert_batch() { printf 'a\nb\n' >notes.txt; touch -d '2020-02-03 04:05:06' notes.txt; }
check_info_convert_batch() {
  ! grep -q '^notes.txt already' <<<"$1" && cmp -s notes-dos.txt <(printf 'a\r\nb\r\n') && same_date notes.txt notes-dos.txt
}
setup_to_lf_batch() { mkdir -p dos; crlf_text dos/a.txt; }
check_to_lf_batch() {
  cmp -s unix/a.txt <(printf 'a\nb\n') && same_date dos/a.txt unix/a.txt && cmp -s joined.txt <(printf 'a\tb\t') &&
    grep -q 'count = 1' varnex.log
}
setup_link_batch() { rm -f "$WINE_USER_DESKTOP/Editor.lnk"; }
check_link_batch() {
  ! grep -q '^no shortcut' <<<"$1" && [ ! -s link.log ] && [ -s "$WINE_USER_DESKTOP/Editor.lnk" ] &&
    [ "$(wine "$lnk_dump" "$WINE_USER_DESKTOP/Editor.lnk" | tr -d '\r' | sed -n 's/^Path: //p')" = 'C:\Program Files\Editor\edit.exe' ]
}
setup_link_keys_batch() { rm -f "$WINE_USER_DESKTOP/Notes.lnk"; }
check_link_keys_batch() {
  local dump
  dump=$(wine "$lnk_dump" "$WINE_USER_DESKTOP/Notes.lnk" | tr -d '\r')
  ! grep -q '^no shortcut' <<<"$1" && [ ! -s link.log ] &&
    grep -qx 'Arguments: /A "C:\\Users\\Public\\Documents\\notes.txt"' <<<"$dump" &&
    grep -qx "Description: The team's notes" <<<"$dump" && grep -qx 'HotKey: 0x064e' <<<"$dump"
}
setup_link_for_wine() { rm -f "$WINE_SHARED_DESKTOP/Editor.lnk"; }
start_menu_group() { echo "$WINEPREFIX/drive_c/users/$WINE_USER/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Editor"; }
setup_link_start_menu_batch() { editor_params; sed -i 's/$/\r/' editor.txt; rm -rf "$(start_menu_group)"; }
check_link_start_menu_batch() {
  ! grep -q '^no shortcut' <<<"$1" && [ ! -s link.log ] &&
    [ "$(wine "$lnk_dump" "$(start_menu_group)/Editor.lnk" | tr -d '\r' | sed -n 's/^Path: //p')" = 'C:\Program Files\Editor\edit.exe' ]
}
check_link_for_wine() {
  [ -z "$1" ] &&
    [ "$(wine "$lnk_dump" "$WINE_SHARED_DESKTOP/Editor.lnk" | tr -d '\r' | sed -n 's/^Path: //p')" = 'C:\Program Files\Editor\edit.exe' ]
}

# The examples that build: in a clone of the tree, as a reader of a fresh
# checkout would run them.
clone() { local copy; copy=$(mktemp -d "$work/clone.XXXXXX") && git clone -q "$root" "$copy/tree" && cd "$copy/tree"; }
setup_install_from_sources() { clone; }
check_install_from_sources() { "$HOME/.local/bin/varnex" --version | grep -q '^varnex ' && [ -x "$HOME/.local/bin/mklnk" ]; }
setup_build_linux_packages() { clone; }
check_build_linux_packages() { ls build-release/packages/*.deb build-release/packages/*.tar.gz build-release/packages/*.tar.xz >/dev/null; }
setup_check_a_download() { cd "$root/build/packages"; }
check_check_a_download() { [[ "$1" == *": OK" ]]; }
setup_build_windows_packages() { clone; }
check_build_windows_packages() { ls build-windows/packages/*.zip build-windows/packages/*.msi >/dev/null; }
setup_fuzz_one() { cd "$root"; }
check_fuzz_one() { true; }

# run_example N HOW: runs example N in a scratch folder as its lane runs it.
run_example() {
  local n=$1 how=$2 file out scratch
  file=$(ls "$work/examples/$n".sh "$work/examples/$n".bat 2>/dev/null)
  scratch=$work/run-$n
  mkdir -p "$scratch/home"
  (
    cd "$scratch"
    # A HOME of its own, but under Wine, whose session owns HOME.
    [ "$lane" = windows ] || [ "$lane" = windows32 ] || export HOME=$scratch/home
    "setup_$how"
    case $file in
      *.sh) out=$(bash -e "$file" 2>&1) || { echo "$out"; exit 1; } ;;
      *.bat) sed 's/$/\r/' "$file" >"$scratch/example.bat"
             out=$(wine cmd /c "$(winepath -w "$scratch/example.bat")" 2>/dev/null | tr -d '\r') || exit 1 ;;
    esac
    "check_$how" "$out" || { echo "it printed: $out"; exit 1; }
  )
}

# What the examples call besides the programs.
needs=""
case $lane in
  native) needs="lnkinfo unix2dos exiftool" ;;
  windows | windows32) needs="wine winepath" ;;
esac
for tool in $needs; do
  command -v "$tool" >/dev/null && continue
  [ "${CI:-}" = true ] && { echo "FAIL: the examples need $tool" >&2; exit 1; }
  echo "SKIP: the examples need $tool (Debian packages liblnk-utils, dos2unix, libimage-exiftool-perl, wine)"
  exit 77
done

case $lane in
  native) export PATH="$arg:$PATH" ;;
  windows | windows32)
    # The batch files call the programs through PATH, as the installer
    # leaves them; the Wine example calls the POSIX build's mklnk.
    source "$root/tests/wine/session.sh"
    trap 'wine_session_stop; rm -rf "$work"' EXIT
    wine_session_start
    msi=$(ls "$root/$arg"/packages/*.msi)
    lnk_dump=$root/$arg/bin/lnk_dump.exe
    wine msiexec /i "$msi" /qn
    export PATH="$root/build/bin:$PATH"
    ;;
esac

extract
ran=0
for where in "$work"/examples/*.where; do
  n=${where##*/}
  n=${n%.where}
  IFS=$'\t' read -r doc last <"$where"
  read -r example_lane kind rest <<<"$(plan "$doc" "$last")"
  kind=${kind%:}
  if [ "$example_lane" = unknown ]; then
    fail "an example that no lane runs, in $doc, ending with: $last"
    continue
  fi
  [ "$example_lane" = "$lane" ] || { [ "$lane" = windows32 ] && [ "$example_lane" = windows ] &&
                                      [ "$rest" != build_windows_packages ]; } || continue
  if [ "$kind" = elsewhere ]; then
    echo "$doc, ending with \"$last\": $rest"
    continue
  fi
  if run_example "$n" "$rest"; then
    echo "ran the example of $doc ending with \"$last\""
    ran=$((ran + 1))
  else
    fail "the example of $doc ending with \"$last\" does not give what its text says"
  fi
done
case $lane in
  windows | windows32) wine msiexec /x "$msi" /qn ;;
esac
echo "$ran examples of the $lane lane ran as written"
[ $failures = 0 ]
