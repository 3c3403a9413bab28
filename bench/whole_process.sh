#!/usr/bin/env bash
# Whole-process timings of varnex against two yardsticks, side by side in
# one run: `cat in > out`, and pipelined_copy, a bare copy through varnex's
# own pipeline (its windows, its ring of buffers and its second thread,
# without the scan), which is the limit of varnex's design. Single runs on
# a shared or virtual machine can be off by a second (the host reclaims
# idle memory, so page-cache allocation stalls in bursts), so the three
# commands run in turn, A B C B C A C A B ..., and what is reported is
# varnex's ratio to each within its triple: the median, min and max.
#
# Both ways a user meets are measured: the output exists from the run
# before and is overwritten, and the output is removed before each run;
# each on all cores and on two (taskset -c 0,1), and each with the outputs
# on the disk (in the temporary folder) and in memory (a folder in
# /dev/shm, a tmpfs, where there is one), so that neither the disk's
# discard nor its write-back is timed. Inputs are generated
# deterministically in a temporary folder, which is removed afterwards,
# and read once into the page cache; each varnex output is checked once.
#
#   bash bench/whole_process.sh                     # 512 MiB, 9 triples per row
#   SIZES="536870912 1073741824" PAIRS=11 bash bench/whole_process.sh
#   SYNC=1 bash bench/whole_process.sh              # write back dirty pages before each run
#   CASES="lf tokens" bash bench/whole_process.sh   # some workloads only
#   VARNEX=/path/to/varnex bash bench/whole_process.sh   # another build of it
#   AGAINST=/path/to/varnex bash bench/whole_process.sh  # this build against another
#   CORES=2 PLACES=memory bash bench/whole_process.sh   # the rows on two cores, outputs in memory
#   MEMORY=/some/tmpfs bash bench/whole_process.sh       # where the outputs in memory go
#
# With AGAINST, the two builds run in turn instead, A B B A ... (this
# build, then the other), 21 pairs per row unless PAIRS says otherwise,
# and what is reported is this build's ratio to the other within each
# pair: the median, min and max, so that a change is judged against the
# build before it.
set -euo pipefail
cd "$(dirname "$0")/.."

sizes=${SIZES:-536870912}
against=${AGAINST:-}
pairs=${PAIRS:-$([ -n "$against" ] && echo 21 || echo 9)}
# The conversions of line ends need options that a build before them lacks.
cases=${CASES:-"lf tokens rare never alternating same$([ -n "$against" ] || echo " to-crlf to-lf")"}
sync_each=${SYNC:-0}
cores_rows=${CORES:-"all 2"}
places=${PLACES:-"disk memory"}

cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
bin=$PWD/build-bench/bin
varnex=${VARNEX:-$bin/varnex}

work=$(mktemp -d "${TMPDIR:-/tmp}/varnex-bench.XXXXXX")
memory=
trap 'rm -rf "$work" ${memory:+"$memory"}' EXIT
memory_base=${MEMORY:-/dev/shm}
if [[ " $places " == *" memory "* ]]; then
  if [ "$(df --output=fstype "$memory_base" 2>/dev/null | tail -n 1)" = tmpfs ]; then
    memory=$(mktemp -d "$memory_base/varnex-bench.XXXXXX")
  else
    echo "no tmpfs at $memory_base: the rows with outputs in memory are left out" >&2
    places=${places//memory/}
  fi
fi

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# Runs a command line (for bash -c) once, writing $out; prints milliseconds.
timed() {
  local t0 t1
  [ "$sync_each" = 1 ] && sync
  t0=$(now_ms)
  out=$2 bash -c "exec $1" >/dev/null </dev/null
  t1=$(now_ms)
  echo $(( t1 - t0 ))
}

# Peak resident memory of one run, in MiB ("-" without GNU time).
peak_rss() {
  [ -x /usr/bin/time ] || { echo -; return; }
  local kib
  kib=$( { out=$2 /usr/bin/time -f '%M' bash -c "exec $1" >/dev/null </dev/null; } 2>&1 | tail -n 1)
  awk -v k="$kib" 'BEGIN { printf "%.1f", k / 1024 }'
}

# median min max of numbers on standard input
stats() { sort -g | awk '{ v[NR] = $1 } END { printf "%.2f %.2f %.2f\n", v[int((NR + 1) / 2)], v[1], v[NR] }'; }

# ratio of the numbers on two lines of standard input, pairwise: b / a
ratios() { paste -d' ' "$1" "$2" | awk '{ print $2 / $1 }'; }

# Runs the commands of `commands`, each writing to its file of `outs`, in
# turn, $pairs rounds: in each round each command takes the next place, so
# that none is always the one after a removal or after a particular other.
# `protocol` overwritten: each output exists from a run before; new: it is
# removed before each run. The times of command k go to $work/times.k.
rotate() {
  local pin=$1 protocol=$2 n=${#commands[@]} k p j
  rm -f "${outs[@]}" "$work"/times.* "$work"/time.*
  if [ "$protocol" = overwritten ]; then
    for ((k = 0; k < n; k++)); do timed "$pin${commands[k]}" "${outs[k]}" >/dev/null; done
  fi
  for ((p = 0; p < pairs; p++)); do
    for ((j = 0; j < n; j++)); do
      k=$(( (p + j) % n ))
      [ "$protocol" = new ] && rm -f "${outs[k]}"
      timed "$pin${commands[k]}" "${outs[k]}" >"$work/time.$p.$k"
    done
  done
  for ((k = 0; k < n; k++)); do
    for ((p = 0; p < pairs; p++)); do cat "$work/time.$p.$k"; done >"$work/times.$k"
  done
}

# The rows of a case: all cores or two (taskset, where there is one), each
# with the output overwritten and new, on the disk and in memory.
settings() {
  local cores place
  for place in $places; do
    for cores in $cores_rows; do
      [ $cores = all ] || command -v taskset >/dev/null || continue
      echo "$cores overwritten $place"
      echo "$cores new $place"
    done
  done
}

# The folder of a row's outputs.
outputs_in() { [ "$1" = memory ] && echo "$memory" || echo "$work"; }

# The prefix that keeps a run on the cores of a row.
pin_of() { [ "$1" = 2 ] && echo "taskset -c 0,1 " || true; }

seconds() { awk -v m="$1" 'BEGIN { print m / 1000 }'; }

# One row per protocol and number of cores: a label; `commands` are those
# of cat, of the pipelined copy and of varnex, each writing to $out.
compare() {
  local label=$1 cores protocol place dir pin cat_ copy_ varnex_ vc vcmin vcmax vy vymin vymax
  while read -r cores protocol place; do
    dir=$(outputs_in "$place")
    outs=("$dir/out.cat" "$dir/out.copy" "$dir/out.varnex")
    pin=$(pin_of "$cores")
    rotate "$pin" "$protocol"
    read -r cat_ _ _ < <(stats <"$work/times.0")
    read -r copy_ _ _ < <(stats <"$work/times.1")
    read -r varnex_ _ _ < <(stats <"$work/times.2")
    read -r vc vcmin vcmax < <(ratios "$work/times.0" "$work/times.2" | stats)
    read -r vy vymin vymax < <(ratios "$work/times.1" "$work/times.2" | stats)
    printf '| %s | %s | %s | %s | %.2f | %.2f | %.2f | **%s** | %s-%s | **%s** | %s-%s | %s |\n' "$label" \
      "$cores" "$protocol" "$place" "$(seconds "$cat_")" "$(seconds "$copy_")" \
      "$(seconds "$varnex_")" "$vy" "$vymin" "$vymax" "$vc" "$vcmin" "$vcmax" \
      "$(peak_rss "$pin${commands[2]}" "${outs[2]}")"
    check_outputs "$label" "$dir"
    rm -f "${outs[@]}"
  done < <(settings)
}

# With AGAINST: the same rows, this build's time against the other's;
# `commands` are this build's and the other's.
compare_builds() {
  local label=$1 cores protocol place dir pin this_ other_ r rmin rmax
  while read -r cores protocol place; do
    dir=$(outputs_in "$place")
    outs=("$dir/out.varnex" "$dir/out.other")
    pin=$(pin_of "$cores")
    rotate "$pin" "$protocol"
    read -r this_ _ _ < <(stats <"$work/times.0")
    read -r other_ _ _ < <(stats <"$work/times.1")
    read -r r rmin rmax < <(ratios "$work/times.1" "$work/times.0" | stats)
    printf '| %s | %s | %s | %s | %.2f | %.2f | **%s** | %s-%s |\n' "$label" "$cores" \
      "$protocol" "$place" "$(seconds "$this_")" "$(seconds "$other_")" "$r" "$rmin" "$rmax"
    cmp -s "${outs[0]}" "${outs[1]}" || { echo "THE BUILDS' OUTPUTS DIFFER: $label" >&2; exit 1; }
    check_outputs "$label" "$dir"
    rm -f "${outs[@]}"
  done < <(settings)
}

# The outputs of a row, in folder $2, checked: varnex's by the case's
# check_cmd, the pipelined copy's against its input $t.
check_outputs() {
  o=$2 bash -c "$check_cmd" || { echo "WRONG OUTPUT: $1" >&2; exit 1; }
  [ -n "$against" ] || cmp -s "$t" "$2/out.copy" || { echo "WRONG OUTPUT: the pipelined copy, $1" >&2; exit 1; }
}

echo "$(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(uname -m)," \
     "$(df -T "$work" | awk 'NR == 2 { print $2 }'), $(date -u +%Y-%m-%d); $pairs $([ -n "$against" ] && echo pairs || echo triples) per row," \
     "$( [ "$sync_each" = 1 ] && echo 'sync before each run' || echo 'no sync between runs')"

wants() { [[ " $cases " == *" $1 "* ]]; }

for size in $sizes; do
  for kind in text crlf tokens rare alternating same; do
    "$bin/make_input" "$kind" "$size" >"$work/$kind"
    cat "$work/$kind" >/dev/null  # into the page cache
  done
  echo
  echo "### $(( size >> 20 )) MiB of input"
  echo
  if [ -n "$against" ]; then
    echo "this build: $varnex; the other: $against"
    echo
    echo "| case | cores | output | in | this build s | the other s | this / the other, median | min-max |"
    echo "|---|---|---|---|---|---|---|---|"
  else
    echo "| case | cores | output | in | cat s | copy s | varnex s | varnex / copy, median | min-max | varnex / cat, median | min-max | varnex peak RSS MiB |"
    echo "|---|---|---|---|---|---|---|---|---|---|---|---|"
  fi

  # case label, the check of its output (a command over $o/out.varnex, $o
  # the folder of the outputs), input, then varnex's options (words that
  # begin with --, before the file names) and strings
  run_case() {
    local label=$1 options=""
    check_cmd=$2
    t=$3
    shift 3
    while [[ ${1:-} == --* ]]; do options+="$1 "; shift; done
    local strings=""
    for s in "$@"; do strings+=" '$s'"; done
    if [ -n "$against" ]; then
      commands=("$varnex $options$t \$out$strings" "$against $options$t \$out$strings")
      compare_builds "$label"
    else
      commands=("cat $t > \$out" "$bin/pipelined_copy $t \$out" "$varnex $options$t \$out$strings")
      compare "$label"
    fi
  }
  crlf_check="[ \$(stat -c %s \$o/out.varnex) -eq \$(( $size + \$(tr -cd '\\n' < $work/text | wc -c) )) ] &&
              tr -d '\\r' < \$o/out.varnex | cmp -s - $work/text"
  wants lf && run_case "LF to CR LF" "$crlf_check" "$work/text"
  wants tokens && run_case "\`\$ref\` to \`\${ref}\`, once per ~200 bytes" \
    "sed 's/\\\$ref/\${ref}/g' $work/tokens | cmp -s - \$o/out.varnex" "$work/tokens" '$ref' '${ref}'
  wants rare && run_case "\`\$ref\` to \`\${ref}\`, once per ~8 KiB" \
    "sed 's/\\\$ref/\${ref}/g' $work/rare | cmp -s - \$o/out.varnex" "$work/rare" '$ref' '${ref}'
  wants never && run_case "a string that never occurs" "cmp -s $work/text \$o/out.varnex" "$work/text" ZZZ x
  wants alternating && run_case "\`ab\` over \`aXaX...\`" "cmp -s $work/alternating \$o/out.varnex" \
    "$work/alternating" ab X
  wants same && run_case "\`ab\` over \`aaaa...\`" "cmp -s $work/same \$o/out.varnex" "$work/same" ab X
  wants to-crlf && run_case "LF to CR LF, \`--to-crlf\`" "$crlf_check" "$work/text" --to-crlf
  wants to-lf && run_case "CR LF to LF, \`--to-lf\`" "tr -d '\\r' < $work/crlf | cmp -s - \$o/out.varnex" \
    "$work/crlf" --to-lf
  rm -f "$work"/text "$work"/crlf "$work"/tokens "$work"/rare "$work"/alternating "$work"/same
done
