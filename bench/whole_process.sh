#!/usr/bin/env bash
# Whole-process timings of varnex against `cat in > out`, side by side in
# one run. Single runs on a shared or virtual machine can be off by a
# second (the host reclaims idle memory, so page-cache allocation stalls in
# bursts), so the two commands run in turn, A B A B ..., and what is
# reported is the ratio within each pair: its median, min and max.
#
# Both ways a user meets are measured: the output exists from the run
# before and is overwritten, and the output is removed before each run.
# Inputs are generated deterministically in a temporary folder, which is
# removed afterwards; each varnex output is checked once.
#
#   bash bench/whole_process.sh                     # 512 MiB and 1 GiB, 7 pairs
#   SIZES=268435456 PAIRS=5 bash bench/whole_process.sh
#   SYNC=1 bash bench/whole_process.sh              # write back dirty pages before each run
set -euo pipefail
cd "$(dirname "$0")/.."

sizes=${SIZES:-"536870912 1073741824"}
pairs=${PAIRS:-7}
sync_each=${SYNC:-0}

cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
bin=$PWD/build-bench/bin

work=$(mktemp -d "${TMPDIR:-/tmp}/varnex-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# Runs a command line (for bash -c) once, writing $out; prints milliseconds.
timed() {
  local t0 t1
  [ "$sync_each" = 1 ] && sync
  t0=$(now_ms)
  out=$2 bash -c "exec $1" >/dev/null
  t1=$(now_ms)
  echo $(( t1 - t0 ))
}

# Peak resident memory of one run, in MiB ("-" without GNU time).
peak_rss() {
  [ -x /usr/bin/time ] || { echo -; return; }
  local kib
  kib=$( { out=$2 /usr/bin/time -f '%M' bash -c "exec $1" >/dev/null; } 2>&1 | tail -n 1)
  awk -v k="$kib" 'BEGIN { printf "%.1f", k / 1024 }'
}

# median min max of numbers on standard input
stats() { sort -g | awk '{ v[NR] = $1 } END { printf "%.2f %.2f %.2f\n", v[int((NR + 1) / 2)], v[1], v[NR] }'; }

# One row per protocol: a label, the yardstick's command and varnex's
# command, each writing to $out.
compare() {
  local label=$1 yardstick=$2 tool=$3
  local a=$work/out.cat b=$work/out.varnex
  for protocol in overwritten new; do
    local ratios="" at="" bt="" ta tb
    rm -f "$a" "$b"
    if [ "$protocol" = overwritten ]; then
      timed "$yardstick" "$a" >/dev/null
      timed "$tool" "$b" >/dev/null
    fi
    for ((p = 0; p < pairs; p++)); do
      [ "$protocol" = new ] && rm -f "$a"
      ta=$(timed "$yardstick" "$a")
      [ "$protocol" = new ] && rm -f "$b"
      tb=$(timed "$tool" "$b")
      ratios+="$(awk -v a="$ta" -v b="$tb" 'BEGIN { print b / a }')"$'\n'
      at+="$ta"$'\n'
      bt+="$tb"$'\n'
    done
    read -r ratio rmin rmax < <(printf '%s' "$ratios" | stats)
    read -r amed _ _ < <(printf '%s' "$at" | stats)
    read -r bmed _ _ < <(printf '%s' "$bt" | stats)
    printf '| %s | %s | %.2f | %.2f | **%s** | %s | %s | %s |\n' "$label" "$protocol" \
      "$(awk -v m="$amed" 'BEGIN { print m / 1000 }')" "$(awk -v m="$bmed" 'BEGIN { print m / 1000 }')" \
      "$ratio" "$rmin" "$rmax" "$(peak_rss "$tool" "$b")"
  done
}

check() {  # what, command that exits 0 when the output is right
  bash -c "$2" || { echo "WRONG OUTPUT: $1" >&2; exit 1; }
}

echo "$(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(uname -m)," \
     "$(df -T "$work" | awk 'NR == 2 { print $2 }'), $(date -u +%Y-%m-%d); $pairs pairs per row," \
     "$( [ "$sync_each" = 1 ] && echo 'sync before each run' || echo 'no sync between runs')"

for size in $sizes; do
  for kind in text tokens alternating same; do
    "$bin/make_input" "$kind" "$size" >"$work/$kind"
    cat "$work/$kind" >/dev/null  # into the page cache
  done
  echo
  echo "### $(( size >> 20 )) MiB of input"
  echo
  echo "| case | output | cat s | varnex s | varnex / cat, median | min | max | varnex peak RSS MiB |"
  echo "|---|---|---|---|---|---|---|---|"

  t=$work/text
  compare "LF to CR LF" "cat $t > \$out" "$bin/varnex $t \$out"
  check "LF to CR LF" "[ \$(stat -c %s $work/out.varnex) -eq \$(( $size + \$(tr -cd '\n' < $t | wc -c) )) ] &&
                       tr -d '\r' < $work/out.varnex | cmp -s - $t"
  if command -v taskset >/dev/null; then
    compare "LF to CR LF, two cores" "taskset -c 0,1 cat $t > \$out" "taskset -c 0,1 $bin/varnex $t \$out"
  fi
  t=$work/tokens
  compare "\`\$ref\` to \`\${ref}\`, once per ~200 bytes" "cat $t > \$out" "$bin/varnex $t \$out '\$ref' '\${ref}'"
  check "\$ref" "sed 's/\\\$ref/\${ref}/g' $t | cmp -s - $work/out.varnex"
  t=$work/text
  compare "a string that never occurs" "cat $t > \$out" "$bin/varnex $t \$out ZZZ x"
  check "never" "cmp -s $t $work/out.varnex"
  t=$work/alternating
  compare "\`ab\` over \`aXaX...\`" "cat $t > \$out" "$bin/varnex $t \$out ab X"
  check "aXaX" "cmp -s $t $work/out.varnex"
  t=$work/same
  compare "\`ab\` over \`aaaa...\`" "cat $t > \$out" "$bin/varnex $t \$out ab X"
  check "aaaa" "cmp -s $t $work/out.varnex"
  rm -f "$work"/text "$work"/tokens "$work"/alternating "$work"/same "$work"/out.*
done
