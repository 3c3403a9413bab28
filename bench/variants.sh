#!/usr/bin/env bash
# The programs' variants against the runs they stand beside, in turn
# (A B B A ...), PAIRS pairs per row (default 21); what is reported is the
# variant's time over the yardstick's within each pair: the median, min
# and max. Single runs here can be off by a second, so only such ratios
# are compared.
#
#   --in-place FILE     against the same run into a new file, synced and
#                       renamed over FILE (what a script does for the
#                       same safety), and against the bare run into a new
#                       output file; before each run of either, FILE is
#                       put back and synced (untimed), so that both read
#                       the same input with nothing left to write back
#   --quiet             against the same run with its report
#   UTF-16 text         --to-crlf and --to-lf of UTF-16LE text against the
#                       same conversions of bytes, as many bytes
#   mklnk --print       against mklnk --version (a process's start and
#                       end), 200 runs of each per timing
#   many files          1,000 files of 4 KiB (270 LF lines each) converted
#                       in place in one call, against unix2dos in one call
#                       (which flushes nothing) and against a call of
#                       varnex per file; before each run the files are
#                       written again and synced (untimed)
#   mklnk --replace     1,000 links of an old server changed in one call,
#                       against a loop of --print, sed and mklnk per link;
#                       the links are copied back before each run (untimed)
#
#   bash bench/variants.sh                 # 512 MiB
#   SIZE=1073741824 PAIRS=31 bash bench/variants.sh
set -euo pipefail
cd "$(dirname "$0")/.."

size=${SIZE:-536870912}
pairs=${PAIRS:-21}

cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
bin=$PWD/build-bench/bin

work=$(mktemp -d "${TMPDIR:-/tmp}/varnex-variants.XXXXXX")
trap 'rm -rf "$work"' EXIT

now_us() { echo $(( $(date +%s%N) / 1000 )); }

timed() {  # command; prints microseconds
  local t0 t1
  t0=$(now_us)
  bash -c "exec $1" >/dev/null </dev/null
  t1=$(now_us)
  echo $(( t1 - t0 ))
}

stats() { sort -g | awk '{ v[NR] = $1 } END { printf "%.3f %.3f %.3f\n", v[int((NR + 1) / 2)], v[1], v[NR] }'; }

# row LABEL PROTOCOL YARDSTICK VARIANT [PREPARE]: PROTOCOL "overwritten"
# (the output $work/out exists from the run before) or "new" (removed
# before each run) or "-" (no output file).
row() {
  local label=$1 protocol=$2 a=$3 b=$4 prepare=${5:-true} p first second ta tb
  : >"$work/ratios"
  : >"$work/a"
  : >"$work/b"
  [ "$protocol" = overwritten ] && { bash -c "$prepare"; timed "$a" >/dev/null; }
  for ((p = 0; p < pairs; p++)); do
    # A B, then B A: neither is always the one that runs first.
    if [ $((p % 2)) = 0 ]; then first=a second=b; else first=b second=a; fi
    for which in $first $second; do
      bash -c "$prepare"
      [ "$protocol" = new ] && rm -f "$work/out"
      if [ $which = a ]; then timed "$a" >>"$work/a"; else timed "$b" >>"$work/b"; fi
    done
  done
  paste -d' ' "$work/a" "$work/b" | awk '{ print $2 / $1 }' >"$work/ratios"
  read -r ta _ _ < <(stats <"$work/a")
  read -r tb _ _ < <(stats <"$work/b")
  read -r r rmin rmax < <(stats <"$work/ratios")
  printf '| %s | %s | %.3f | %.3f | **%s** | %s-%s |\n' "$label" "$protocol" \
    "$(awk -v t="$ta" 'BEGIN { print t / 1e6 }')" "$(awk -v t="$tb" 'BEGIN { print t / 1e6 }')" "$r" "$rmin" "$rmax"
}

check() {  # what, command that exits 0 when the output is right
  bash -c "$2" || { echo "WRONG OUTPUT: $1" >&2; exit 1; }
}

echo "$(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(uname -m)," \
     "$(df -T "$work" | awk 'NR == 2 { print $2 }'), $(date -u +%Y-%m-%d); $pairs pairs per row, $((size >> 20)) MiB"
echo
echo "| variant against its yardstick | output | yardstick s | variant s | variant / yardstick, median | min-max |"
echo "|---|---|---|---|---|---|"

for kind in text crlf text16 crlf16; do "$bin/make_input" $kind "$size" >"$work/$kind"; done
v=$bin/varnex
w=$work

# --in-place flushes the new file to the disk before it takes the file's
# place, and the old file's blocks are freed when it is replaced; a run
# into an output file does neither. So it is measured against what a
# script would do for the same safety (a new file, synced, renamed over
# the file: sync FILE is its fsync), and against the bare run.
put_back="cp $w/text $w/file && sync"
row "\`--in-place --to-crlf FILE\` / \`--to-crlf FILE new && sync new && mv new FILE\`" new \
  "sh -c '$v --to-crlf $w/file $w/new && sync $w/new && mv $w/new $w/file'" "$v --in-place --to-crlf $w/file" \
  "$put_back"
row "\`--in-place FILE\` (LF to CR LF) / \`FILE new && sync new && mv new FILE\`" new \
  "sh -c '$v $w/file $w/new && sync $w/new && mv $w/new $w/file'" "$v --in-place $w/file" "$put_back"
row "\`--in-place --to-crlf FILE\` / \`--to-crlf FILE out\`" new \
  "$v --to-crlf $w/file $w/out" "$v --in-place --to-crlf $w/file" "$put_back"
bash -c "$put_back"
"$v" --to-crlf "$w/text" "$w/ref" >/dev/null
"$v" --in-place --to-crlf "$w/file" >/dev/null
check "--in-place" "cmp -s $w/file $w/ref"

for protocol in overwritten new; do
  row "\`--quiet --to-crlf\` / \`--to-crlf\`" $protocol "$v --to-crlf $w/text $w/out" "$v --quiet --to-crlf $w/text $w/out"
done

for protocol in overwritten new; do
  row "UTF-16LE \`--to-crlf\` / bytes \`--to-crlf\`" $protocol "$v --to-crlf $w/text $w/out" "$v --to-crlf $w/text16 $w/out"
done
check "UTF-16 --to-crlf" "iconv -f UTF-16LE -t UTF-8 $w/out | tr -d '\\r' | cmp -s - <(iconv -f UTF-16LE -t UTF-8 $w/text16)"
for protocol in overwritten new; do
  row "UTF-16LE \`--to-lf\` / bytes \`--to-lf\`" $protocol "$v --to-lf $w/crlf $w/out" "$v --to-lf $w/crlf16 $w/out"
done

printf '%s\n' Editor 'C:\Program Files\Editor\edit.exe' 'C:\Program Files\Editor\edit.ico' 'C:\Users\Public' \
  'Arguments=/A notes.txt' 'HotKey=Ctrl+Alt+E' >"$w/editor.txt"
"$bin/mklnk" --folder "$w" "$w/editor.txt"
check "mklnk --print" "$bin/mklnk --print $w/Editor.lnk | cmp -s - $w/editor.txt"
row "\`mklnk --print\` / \`mklnk --version\`, 200 runs" - \
  "sh -c 'for i in \$(seq 200); do $bin/mklnk --version; done'" \
  "sh -c 'for i in \$(seq 200); do $bin/mklnk --print $w/Editor.lnk; done'"

# Many small files in one call: their new files are flushed together.
line=$(printf 'xxxxxxxxxxxxxx\n%.0s' $(seq 270))
mkdir -p "$w/many"
many_back="cd $w/many && rm -f f*.txt && for i in \$(seq 1000); do printf '%s\\n' '$line' >f\$i.txt; done && sync"
if command -v unix2dos >/dev/null; then
  row "1,000 files: \`--quiet --to-crlf --in-place f*.txt\` / \`unix2dos -q f*.txt\`" - \
    "sh -c 'cd $w/many && unix2dos -q f*.txt'" "sh -c 'cd $w/many && $v --quiet --to-crlf --in-place f*.txt'" "$many_back"
else
  echo "| 1,000 files against unix2dos: no unix2dos here (Debian package dos2unix) | | | | | |"
fi
row "1,000 files: one call / a call per file" - \
  "sh -c 'cd $w/many && for f in f*.txt; do $v --quiet --to-crlf --in-place \$f; done'" \
  "sh -c 'cd $w/many && $v --quiet --to-crlf --in-place f*.txt'" "$many_back"
bash -c "$many_back"
"$v" --quiet --to-crlf --in-place "$w"/many/f*.txt
check "1,000 files in place" "[ \$(cat $w/many/f*.txt | tr -cd '\\r' | wc -c) = 270000 ]"

# A folder of links changed where they lie for a server that moved: one
# call, against the loop of print, edit and make again it takes the place of.
mkdir -p "$w/links-before"
for i in $(seq 1000); do
  printf '%s\n' "Link $i" '\\oldsrv\tools\app.exe' '\\oldsrv\tools\app.ico' '\\oldsrv\tools' >"$w/link.txt"
  "$bin/mklnk" --folder "$w/links-before" "$w/link.txt"
done
links_back="rm -rf $w/links && cp -r $w/links-before $w/links && sync"
cat >"$w/links-loop.sh" <<LOOP
for f in $w/links/*.lnk; do
  $bin/mklnk --print "\$f" >$w/print.txt || continue
  sed '2,4s/^\\\\\\\\oldsrv\\\\/\\\\\\\\newsrv\\\\/I' $w/print.txt >$w/new.txt
  $bin/mklnk --folder $w/links $w/new.txt
done
LOOP
row "1,000 links: \`mklnk --replace\` / print, edit, make again" - \
  "sh $w/links-loop.sh" "$bin/mklnk --quiet --replace '\\\\oldsrv\\' '\\\\newsrv\\' $w/links/*.lnk" "$links_back"
bash -c "$links_back"
"$bin/mklnk" --quiet --replace '\\oldsrv\' '\\newsrv\' "$w"/links/*.lnk
check "1,000 links replaced" "[ \"\$($bin/mklnk --print $w/links/'Link 7.lnk' | sed -n 2p)\" = '\\\\newsrv\\tools\\app.exe' ]"
