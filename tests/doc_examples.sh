#!/usr/bin/env bash
# Runs the examples of README.md, docs/ and the manual pages exactly as they
# are written, each in a scratch folder of its own with the files it works
# on, and checks that each gives what its text says.
#
#   bash tests/doc_examples.sh native BIN      the sh examples, with the programs of BIN on PATH
#   bash tests/doc_examples.sh packages        the package builds, in a clone of the tree
#   bash tests/doc_examples.sh windows BUILD   the batch files under Wine, with the .msi of
#                                              BUILD installed; the Wine prefix example
#                                              (windows32 for the 32-bit build)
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
      /^ *```(sh|bat|powershell)$/ && !inside { inside = 1; lang = $0; sub(/^ *```/, "", lang); indent = index($0, "`") - 1; n = 0; count = FILENAME "-" NR; gsub(/[\/.]/, "_", count); next }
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
      inside && $0 == ".fi" { inside = 0; lang = bat ? "bat" : "sh"; count = FILENAME "-" NR; gsub(/[\/.]/, "_", count);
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
    "README.md|bash packaging/build.sh") echo "packages run build_every_package" ;;
    "README.md|varnex --quiet --to-lf --keep-date notes-from-windows.txt notes.txt") echo "native run crlf_and_back" ;;
    "README.md|varnex --quiet --to-crlf --in-place *.txt || echo \"code \$?: see the messages above\"" | \
    "man/varnex.1|varnex --quiet --to-crlf --in-place *.txt || echo \"code \$?: see the messages above\"") echo "native run convert_in_place" ;;
    "README.md|if errorlevel 1 echo some files were left as they were, see above" | \
    "man/varnex.1|if errorlevel 1 echo some files were left as they were, see above") echo "windows run convert_in_place_batch" ;;
    "README.md|varnex --info *.txt | while read -r lf crlf cr text name; do echo \"\$name: \$lf LF, \$crlf CR LF\"; done" | \
    "man/varnex.1|varnex --info *.txt | while read -r lf crlf cr text name; do echo \"\$name: \$lf LF, \$crlf CR LF\"; done") echo "native run info_of_each" ;;
    "README.md|for /f \"tokens=1-4*\" %%a in ('varnex --info *.txt') do echo %%e: %%a LF, %%b CR LF, %%c lone CR" | \
    "man/varnex.1|for /f \"tokens=1-4*\" %%a in ('varnex --info *.txt') do echo %%e: %%a LF, %%b CR LF, %%c lone CR") echo "windows run info_of_each_batch" ;;
    "README.md|tr a-z A-Z < notes.txt | varnex --quiet --to-crlf - - > NOTES.TXT" | \
    "man/varnex.1|tr a-z A-Z < notes.txt | varnex --quiet --to-crlf - - > NOTES.TXT") echo "native run pipe" ;;
    "README.md|if errorlevel 1 echo no shortcut for all users, see link.log") echo "windows run link_for_all_users_batch" ;;
    "README.md|mklnk --folder \"\$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs\" editor.txt") echo "windows run link_share_and_prefix" ;;
    "README.md|mklnk --print share/Tools/Editor.lnk") echo "native run print_a_link" ;;
    "README.md|esac" | "man/varnex.1|esac") echo "native run info_case" ;;
    "README.md|msiexec /i varnex-and-link-"*"-win64.msi /qn") echo "windows run install_msi" ;;
    "README.md|link.exe notepad.txt U") echo "windows run first_steps" ;;
    "README.md|varnex --quiet --to-crlf --in-place *.txt") echo "windows run first_folder" ;;
    "README.md|popd") echo "windows run print_public_desktop" ;;
    "docs/faq.md|varnex --quiet --to-crlf notes.txt notes-for-windows.txt") echo "native run faq_to_crlf" ;;
    "docs/faq.md|varnex --quiet --escapes --in-place notes.txt \"\\r\\r\\n\" \"\\r\\n\"") echo "native run faq_mend" ;;
    "docs/faq.md|od -A d -t x1 report.txt | head -n 1") echo "native run faq_which_program" ;;
    "docs/faq.md|mv notes.txt.orig notes.txt") echo "native run faq_undo" ;;
    "man/varnex.1|varnex --to-crlf --keep-date notes.txt notes-dos.txt >> varnex.log") echo "windows run info_convert_batch" ;;
    "man/varnex.1|varnex --to-lf --keep-date notes-dos.txt notes-unix.txt >/dev/null") echo "native run to_lf_keep_date" ;;
    "man/varnex.1|varnex --escapes notes.txt one-line.txt \"\\r\\n\" \" \" >/dev/null") echo "native run escapes_join" ;;
    "README.md|varnex data.txt clean.txt \"\$(printf '\\t')\" \"\" >/dev/null") echo "native run template" ;;
    "man/mklnk.1|XDG_CONFIG_HOME=\"\$PWD/cfg\" mklnk editor.txt U || echo \"code \$?\"") echo "native run link_into_folder" ;;
    "README.md|for f in by-varnex.txt by-unix2dos.txt by-sed.txt; do echo \"\$f:\"; od -c \"\$f\"; done") echo "native run three_tools" ;;
    "README.md|mklnk notes.txt U && echo written") echo "native run link_keys" ;;
    "README.md|ctest --preset default -R VarnexFiles.FullDiskIsAFailure   # one test by name") echo "native elsewhere: the native lane runs these very commands, the one test among the others" ;;
    "docs/testing.md|build-fuzz/bin/fuzz_lnk -max_total_time=\"\${FUZZ_SECONDS:-60}\" build-fuzz/fuzz/fuzz_lnk/corpus tests/fuzz/corpus/fuzz_lnk") echo "fuzz run fuzz_one" ;;
    "man/varnex.1|done") echo "native run convert_a_folder_quietly" ;;
    "man/varnex.1|varnex data.txt clean.txt \"\$(printf '\\t')\" \"\"") echo "native run template" ;;
    "man/mklnk.1|C:\\Users\\Public\\Documents") echo "native elsewhere: a parameter file, which the examples after it read" ;;
    "man/mklnk.1|mklnk editor.txt U && echo \"written\"") echo "native run link_written" ;;
    "man/mklnk.1|if errorlevel 1 echo no shortcut, code %errorlevel%, see link.log") echo "windows run link_batch" ;;
    "man/mklnk.1|if errorlevel 1 echo no shortcut with keys, see link.log") echo "windows run link_keys_batch" ;;
    "man/mklnk.1|mklnk --folder \"\${WINEPREFIX:-\$HOME/.wine}/drive_c/users/Public/Desktop\" editor.txt") echo "native run link_into_folders" ;;
    "man/mklnk.1|if errorlevel 1 echo no shortcut in the Start Menu, see link.log" | \
    "README.md|if errorlevel 1 echo no shortcut in the Start Menu, see link.log") echo "windows run link_start_menu_batch" ;;
    "man/mklnk.1|mklnk --folder backup copy.txt && echo \"copied\"") echo "native run link_copied" ;;
    "README.md|mklnk --replace '\\\\oldsrv\\' '\\\\newsrv\\' share/Tools/*.lnk" | \
    "man/mklnk.1|mklnk --replace '\\\\oldsrv\\' '\\\\newsrv\\' share/Tools/*.lnk || echo \"code \$?\"") echo "native run links_to_the_old_server" ;;
    "README.md|link.exe --replace \\\\oldsrv\\ \\\\newsrv\\ \"%PUBLIC%\\Desktop\\*.lnk\"" | \
    "man/mklnk.1|if errorlevel 1 echo some links were left as they were, see link.log") echo "windows run links_to_the_old_server_batch" ;;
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
setup_template() { printf '<h1>$title</h1>\n' >template.html; printf 'a\tb\tc\n' >data.txt; }
check_template() { [ "$(cat index.html)" = "<h1>Release notes</h1>" ] && [ "$(cat clean.txt)" = abc ]; }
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
setup_crlf_and_back() { printf 'one\ntwo\n' >notes.txt; crlf_text notes-from-windows.txt; }
check_crlf_and_back() {
  cmp -s notes-for-windows.txt <(printf 'one\r\ntwo\r\n') && cmp -s notes.txt <(printf 'a\nb\n') &&
    same_date notes-from-windows.txt notes.txt && [ -z "$1" ]
}
# LF text, UTF-16LE text with LF (as PowerShell writes it, but for the
# line ends), and CR LF text that is left as it is.
in_place_files() { printf 'one\ntwo\n' >a.txt; printf '\377\376o\000\n\000' >b.txt; printf 'x\r\n' >c.txt; }
converted_in_place() {
  cmp -s a.txt <(printf 'one\r\ntwo\r\n') && cmp -s b.txt <(printf '\377\376o\000\r\000\n\000') &&
    [ -z "$(ls | grep varnex-)" ]
}
setup_convert_in_place() { in_place_files; chmod 640 a.txt; }
check_convert_in_place() {
  converted_in_place && cmp -s c.txt <(printf 'x\r\n') && [ "$(stat -c %a a.txt)" = 640 ] && [ -z "$1" ]
}
setup_pipe() { printf 'one\ntwo\n' >notes.txt; }
check_pipe() { cmp -s NOTES.TXT <(printf 'ONE\r\nTWO\r\n') && [ -z "$1" ]; }
setup_print_a_link() {
  printf '%s\n' Editor 'C:\Program Files\Editor\edit.exe' '' 'C:\Users\Public' >editor.txt
  mkdir -p share/Tools
  mklnk --folder share/Tools editor.txt
}
check_print_a_link() { [ "$1" = "$(cat editor.txt)" ]; }
setup_link_written() { editor_params; mkdir -p "$HOME/Desktop"; }
# A prefix of its own, with the folder a new prefix has.
setup_link_into_folders() { editor_params; export WINEPREFIX=$PWD/prefix; mkdir -p prefix/drive_c/users/Public/Desktop; }
check_link_into_folders() {
  [ -z "$1" ] && [ "$(target_of share/Tools/Editor.lnk)" = 'C:\Program Files\Editor\edit.exe' ] &&
    [ "$(target_of prefix/drive_c/users/Public/Desktop/Editor.lnk)" = 'C:\Program Files\Editor\edit.exe' ]
}
setup_link_copied() { editor_params; mkdir -p share/Tools; mklnk --folder share/Tools editor.txt; }
check_link_copied() { [ "$1" = copied ] && cmp -s backup/Editor.lnk share/Tools/Editor.lnk && cmp -s copy.txt editor.txt; }
# A link whose every path names the old server, and one that names none.
setup_links_to_the_old_server() {
  mkdir -p share/Tools
  printf '%s\n' Old '\\oldsrv\tools\app.exe' '\\OLDSRV\tools\app.ico' '\\oldsrv\tools' \
    'Arguments=/safe "\\oldsrv\data\notes.txt"' > old.txt
  printf '%s\n' Local 'C:\Tools\local.exe' > local.txt
  mklnk --folder share/Tools old.txt && mklnk --folder share/Tools local.txt && cp share/Tools/Local.lnk local.lnk
}
check_links_to_the_old_server() {
  [ "$1" = 'Changed "share/Tools/Old.lnk".' ] && cmp -s local.lnk share/Tools/Local.lnk &&
    [ "$(mklnk --print share/Tools/Old.lnk)" = "$(sed 's/oldsrv/newsrv/I' old.txt)" ]
}
check_link_written() { [ "$1" = written ] && [ "$(target_of "$HOME/Desktop/Editor.lnk")" = 'C:\Program Files\Editor\edit.exe' ]; }

# A batch file echoes its commands; what it prints of its own is the test.
# The read-only file, which Windows refuses to change, is left as it was.
setup_convert_in_place_batch() { in_place_files; chmod 444 c.txt; }
check_convert_in_place_batch() {
  converted_in_place && cmp -s c.txt <(printf 'x\r\n') && grep -qx 'some files were left as they were, see above' <<<"$1" &&
    grep -qxF "I can't change \"c.txt\" in place: it may not be written." <<<"$1"
}
# Files of each kind: LF, mixed, CR LF (which --to-crlf leaves), UTF-16.
info_files() { printf 'a\nb\n' >lf.txt; printf 'a\r\nb\n' >mixed.txt; printf 'a\r\n' >crlf.txt; printf '\377\376a\000\n\000' >utf16.txt; }
setup_info_of_each() { info_files; }
check_info_of_each() {
  [ "$1" = "$(printf '%s\n' 'lf.txt has LF line ends' 'mixed.txt has LF line ends' 'utf16.txt has LF line ends' \
    'crlf.txt: 0 LF, 1 CR LF' 'lf.txt: 2 LF, 0 CR LF' 'mixed.txt: 1 LF, 1 CR LF' 'utf16.txt: 1 LF, 0 CR LF')" ]
}
setup_info_of_each_batch() { info_files; }
# cmd echoes each command before it; the lines the example prints are
# these, and no other "has LF line ends".
check_info_of_each_batch() {
  local line
  for line in 'lf.txt has LF line ends' 'mixed.txt has LF line ends' 'utf16.txt has LF line ends' \
    'crlf.txt: 0 LF, 1 CR LF, 0 lone CR' 'lf.txt: 2 LF, 0 CR LF, 0 lone CR' 'mixed.txt: 1 LF, 1 CR LF, 0 lone CR' \
    'utf16.txt: 1 LF, 0 CR LF, 0 lone CR'; do
    grep -qxF "$line" <<<"$1" || return 1
  done
  [ "$(grep -c '^[^ ]* has LF line ends$' <<<"$1")" = 3 ]
}
setup_info_convert_batch() { printf 'a\nb\n' >notes.txt; touch -d '2020-02-03 04:05:06' notes.txt; }
check_info_convert_batch() {
  ! grep -q '^notes.txt already' <<<"$1" && cmp -s notes-dos.txt <(printf 'a\r\nb\r\n') && same_date notes.txt notes-dos.txt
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
setup_link_for_all_users_batch() { rm -f "$WINE_SHARED_DESKTOP/Notes.lnk"; }
check_link_for_all_users_batch() {
  local dump
  dump=$(wine "$lnk_dump" "$WINE_SHARED_DESKTOP/Notes.lnk" | tr -d '\r')
  ! grep -q '^no shortcut' <<<"$1" && [ ! -s link.log ] && grep -qx 'Path: C:\\Windows\\notepad.exe' <<<"$dump" &&
    grep -qx 'Arguments: C:\\Users\\Public\\Documents\\notes.txt' <<<"$dump" && grep -qx 'HotKey: 0x064e' <<<"$dump"
}
# The shared desktop and Start Menu of the session's new prefix, and a share.
shared_start_menu() { echo "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"; }
setup_link_share_and_prefix() { rm -f "$WINE_SHARED_DESKTOP/Editor.lnk" "$(shared_start_menu)/Editor.lnk"; }
check_link_share_and_prefix() {
  local link
  [ -z "$1" ] || return 1
  for link in share/Tools/Editor.lnk "$WINE_SHARED_DESKTOP/Editor.lnk" "$(shared_start_menu)/Editor.lnk"; do
    [ "$(wine "$lnk_dump" "$link" | tr -d '\r' | sed -n 's/^Path: //p')" = 'C:\Program Files\Editor\edit.exe' ] || return 1
  done
}
start_menu_group() { echo "$WINEPREFIX/drive_c/users/$WINE_USER/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Editor"; }
setup_link_start_menu_batch() { editor_params; sed -i 's/$/\r/' editor.txt; rm -rf "$(start_menu_group)"; }
check_link_start_menu_batch() {
  ! grep -q '^no shortcut' <<<"$1" && [ ! -s link.log ] &&
    [ "$(wine "$lnk_dump" "$(start_menu_group)/Editor.lnk" | tr -d '\r' | sed -n 's/^Path: //p')" = 'C:\Program Files\Editor\edit.exe' ]
}

# On the desktop of all users, a link whose working folder and arguments
# name the old server; the others there name it nowhere.
setup_links_to_the_old_server_batch() {
  printf '%s\r\n' 'Old Server' 'C:\Windows\notepad.exe' '' '\\oldsrv\tools' 'Arguments=\\oldsrv\data\notes.txt' >old.txt
  rm -f "$WINE_SHARED_DESKTOP/Old Server.lnk"
  wine cmd /c link.exe old.txt >/dev/null 2>&1
}
check_links_to_the_old_server_batch() {
  local dump said
  dump=$(wine "$lnk_dump" "$WINE_SHARED_DESKTOP/Old Server.lnk" | tr -d '\r')
  said=$(printf '%s\n' "$1"; [ ! -e link.log ] || tr -d '\r' <link.log)
  grep -qxF 'WorkingDirectory: \\newsrv\tools' <<<"$dump" && grep -qxF 'Arguments: \\newsrv\data\notes.txt' <<<"$dump" &&
    grep -qxF 'Path: C:\Windows\notepad.exe' <<<"$dump" && ! grep -qx 'some links were left as they were, see link.log' <<<"$1" &&
    grep -q '^Changed ".*Old Server\.lnk"\.$' <<<"$said"
}

# The installer, as a reader downloads it, installed again over the one
# the lane installed: its programs are then in their folder and on PATH.
setup_install_msi() { cp "$msi" "varnex-and-link-$version-win64.msi"; }
check_install_msi() {
  # The 32-bit installer's folder is Program Files (x86).
  ls "$WINEPREFIX"/drive_c/Program\ Files*/varnex-and-link/varnex.exe >/dev/null 2>&1 &&
    [ "$(wine cmd /c varnex.exe --version 2>/dev/null | tr -d '\r')" = "varnex $version" ]
}
# The first steps: a folder's text files converted, and a link to
# Notepad on the user's desktop, in a batch file or in PowerShell.
setup_first_folder() { in_place_files; }
check_first_folder() { converted_in_place && cmp -s c.txt <(printf 'x\r\n'); }
setup_first_steps() { rm -f "$WINE_USER_DESKTOP/Notepad.lnk"; }
check_first_steps() {
  [ "$(wine "$lnk_dump" "$WINE_USER_DESKTOP/Notepad.lnk" | tr -d '\r' | sed -n 's/^Path: //p')" = 'C:\Windows\notepad.exe' ]
}

# The FAQ's answers.
setup_faq_to_crlf() { printf 'a\r\nb\n' >notes.txt; }
check_faq_to_crlf() { cmp -s notes-for-windows.txt <(printf 'a\r\nb\r\n') && [ -z "$1" ]; }
setup_faq_mend() { printf 'a\r\r\nb\r\r\n' >notes.txt; }
check_faq_mend() { cmp -s notes.txt <(printf 'a\r\nb\r\n') && [ -z "$1" ]; }
setup_faq_which_program() { :; }
check_faq_which_program() { [ "$1" = "$(printf '%s\n' Encoding=UTF-16LE LF=1 CRLF=0 CR=0 '0000000 ff fe 6e 00 0a 00')" ]; }
setup_faq_undo() { printf 'a\nb\n' >notes.txt; }
check_faq_undo() { cmp -s notes.txt <(printf 'a\nb\n') && [ ! -e notes.txt.orig ] && [ -z "$1" ]; }

# Two links on the desktop of all users, one with a space in its name.
setup_print_public_desktop() {
  printf '%s\r\n' 'Public Editor' 'C:\Program Files\Editor\edit.exe' >public.txt
  printf '%s\r\n' Notepad 'C:\Windows\notepad.exe' >notepad.txt
  wine cmd /c link.exe public.txt >/dev/null 2>&1 && wine cmd /c link.exe notepad.txt >/dev/null 2>&1
}
check_print_public_desktop() {
  grep -qx 'Public Editor' <<<"$1" && grep -qxF 'C:\Program Files\Editor\edit.exe' <<<"$1" &&
    grep -qxF 'C:\Windows\notepad.exe' <<<"$1"
}

# The examples that build: in a clone of the tree, as a reader of a fresh
# checkout would run them.
clone() { local copy; copy=$(mktemp -d "$work/clone.XXXXXX") && git clone -q "$root" "$copy/tree" && cd "$copy/tree"; }
setup_install_from_sources() { clone; }
check_install_from_sources() { "$HOME/.local/bin/varnex" --version | grep -q '^varnex ' && [ -x "$HOME/.local/bin/mklnk" ]; }
setup_build_every_package() { clone; }
check_build_every_package() {
  local kind
  for kind in .deb -Linux.tar.gz .tar.xz -win64.zip -win64.msi -win32.zip -win32.msi; do
    ls packages/*"$kind" >/dev/null || return 1
  done
  (cd packages && sha256sum --quiet -c ./*.sha256)
}
setup_check_a_download() { cd "$root/build/packages"; }
check_check_a_download() { [[ "$1" == *": OK" ]]; }
# The fuzzer ran for FUZZ_SECONDS and found nothing: libFuzzer's closing
# line gives the seconds, and a finding would have left its input behind.
setup_fuzz_one() { cd "$root"; ls crash-* leak-* timeout-* oom-* >"$work/fuzz-findings-before" 2>/dev/null || true; }
check_fuzz_one() {
  local seconds
  seconds=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' <<<"$1")
  [ -n "$seconds" ] && [ "$seconds" -ge "${FUZZ_SECONDS:-60}" ] && [ "$seconds" -le $((${FUZZ_SECONDS:-60} + 5)) ] &&
    cmp -s "$work/fuzz-findings-before" <(ls crash-* leak-* timeout-* oom-* 2>/dev/null)
}

# A PowerShell example as a batch file, its Out-File lines done here.
powershell_as_batch() {
  local line list file word
  while IFS= read -r line; do
    if [[ $line =~ ^(\'[^\']*\'(,\ \'[^\']*\')*)\ \|\ Out-File\ ([^ ]+)$ ]]; then
      list=${BASH_REMATCH[1]} file=${BASH_REMATCH[3]}
      {
        printf '\377\376'
        while [[ $list =~ ^\'([^\']*)\'(,\ )?(.*)$ ]]; do
          word=${BASH_REMATCH[1]} list=${BASH_REMATCH[3]}
          printf '%s\r\n' "$word" | iconv -f UTF-8 -t UTF-16LE
        done
      } >"$file"
    else
      printf '%s\r\n' "$line"
    fi
  done <"$1"
}

# run_example N HOW: runs example N in a scratch folder as its lane runs it.
run_example() {
  local n=$1 how=$2 file out scratch
  file=$(ls "$work/examples/$n".sh "$work/examples/$n".bat "$work/examples/$n".powershell 2>/dev/null)
  scratch=$work/run-$n
  mkdir -p "$scratch/home"
  (
    cd "$scratch"
    # A HOME of its own, but under Wine, whose session owns HOME.
    [ "$lane" = windows ] || [ "$lane" = windows32 ] || export HOME=$scratch/home
    "setup_$how"
    case $file in
      *.sh) out=$(bash -e "$file" 2>&1) || { echo "$out"; exit 1; } ;;
      # A batch file ends with its last command's code, which an example
      # may leave failing on purpose (a file it reports): its check decides.
      *.bat) sed 's/$/\r/' "$file" >"$scratch/example.bat"
             out=$(wine cmd /c "$(winepath -w "$scratch/example.bat")" 2>/dev/null | tr -d '\r') || true ;;
      # Debian has no PowerShell: a line 'A', 'B' | Out-File FILE writes
      # FILE as Windows PowerShell 5.1 does (UTF-16LE with its mark, CR
      # LF), and the other lines are commands that cmd runs the same way.
      *.powershell) powershell_as_batch "$file" >"$scratch/example.bat"
             out=$(wine cmd /c "$(winepath -w "$scratch/example.bat")" 2>/dev/null | tr -d '\r') || true ;;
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
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$root/$arg/CMakeCache.txt")
    lnk_dump=$root/$arg/bin/lnk_dump.exe
    wine msiexec /i "$msi" /qn
    export PATH="$root/build/bin:$PATH"
    ;;
esac

# README is read before anything else: it stays short enough to read.
if [ "$lane" = native ] && [ "$(wc -c <"$root/README.md")" -gt 16000 ]; then
  fail "README.md is longer than 16,000 bytes"
fi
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
  [ "$example_lane" = "$lane" ] || { [ "$lane" = windows32 ] && [ "$example_lane" = windows ]; } || continue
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
