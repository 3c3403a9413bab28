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
# each on all cores and on two (taskset -c 0,1). Inputs are generated
# deterministically in a temporary folder, which is removed afterwards;
# each varnex output is checked once.
#
#   bash bench/whole_process.sh                     # 512 MiB, 9 triples per row
#   SIZES="536870912 1073741824" PAIRS=11 bash bench/whole_process.sh
#   SYNC=1 bash bench/whole_process.sh              # write back dirty pages before each run
#   CASES="lf tokens" bash bench/whole_process.sh   # some workloads only
#   VARNEX=/path/to/varnex bash bench/whole_process.sh   # another build of it
set -euo pipefail
cd "$(dirname "$0")/.."

sizes=${SIZES:-536870912}
pairs=${PAIRS:-9}
cases=${CASES:-"lf tokens never alternating same"}
sync_each=${SYNC:-0}

cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
bin=$PWD/build-bench/bin
varnex=${VARNEX:-$bin/varnex}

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

# ratio of the numbers on two lines of standard input, pairwise: b / a
ratios() { paste -d' ' "$1" "$2" | awk '{ print $2 / $1 }'; }

# One row per protocol and number of cores: a label, then the commands of
# cat, of the pipelined copy and of varnex, each writing to $out.
compare() {
  local label=$1
  local outs=("$work/out.cat" "$work/out.copy" "$work/out.varnex")
  local pin cores protocol
  for cores in all 2; do
    pin=""
    if [ $cores = 2 ]; then
      command -v taskset >/dev/null || continue
      pin="taskset -c 0,1 "
    fi
    for protocol in overwritten new; do
      local k p
      rm -f "${outs[@]}" "$work"/times.* "$work"/time.*
      if [ "$protocol" = overwritten ]; then
        for k in 0 1 2; do timed "$pin${commands[k]}" "${outs[k]}" >/dev/null; done
      fi
      # Each command takes each place in the triple in turn, so that none
      # is always the one after a removal or after a particular other.
      for ((p = 0; p < pairs; p++)); do
        local j
        for j in 0 1 2; do
          k=$(( (p + j) % 3 ))
          [ "$protocol" = new ] && rm -f "${outs[k]}"
          timed "$pin${commands[k]}" "${outs[k]}" >"$work/time.$p.$k"
        done
      done
      for k in 0 1 2; do
        for ((p = 0; p < pairs; p++)); do cat "$work/time.$p.$k"; done >"$work/times.$k"
      done
      local cat_ copy_ varnex_ vc vcmin vcmax vy vymin vymax
      read -r cat_ _ _ < <(stats <"$work/times.0")
      read -r copy_ _ _ < <(stats <"$work/times.1")
      read -r varnex_ _ _ < <(stats <"$work/times.2")
      read -r vc vcmin vcmax < <(ratios "$work/times.0" "$work/times.2" | stats)
      read -r vy vymin vymax < <(ratios "$work/times.1" "$work/times.2" | stats)
      printf '| %s | %s | %s | %.2f | %.2f | %.2f | **%s** | %s-%s | **%s** | %s-%s | %s |\n' "$label" "$cores" \
        "$protocol" "$(awk -v m="$cat_" 'BEGIN { print m / 1000 }')" "$(awk -v m="$copy_" 'BEGIN { print m / 1000 }')" \
        "$(awk -v m="$varnex_" 'BEGIN { print m / 1000 }')" "$vy" "$vymin" "$vymax" "$vc" "$vcmin" "$vcmax" \
        "$(peak_rss "$pin${commands[2]}" "${outs[2]}")"
    done
  done
}

check() {  # what, command that exits 0 when the output is right
  bash -c "$2" || { echo "WRONG OUTPUT: $1" >&2; exit 1; }
}

echo "$(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(uname -m)," \
     "$(df -T "$work" | awk 'NR == 2 { print $2 }'), $(date -u +%Y-%m-%d); $pairs triples per row," \
     "$( [ "$sync_each" = 1 ] && echo 'sync before each run' || echo 'no sync between runs')"

wants() { [[ " $cases " == *" $1 "* ]]; }

for size in $sizes; do
  for kind in text tokens alternating same; do
    "$bin/make_input" "$kind" "$size" >"$work/$kind"
    cat "$work/$kind" >/dev/null  # into the page cache
  done
  echo
  echo "### $(( size >> 20 )) MiB of input"
  echo
  echo "| case | cores | output | cat s | copy s | varnex s | varnex / copy, median | min-max | varnex / cat, median | min-max | varnex peak RSS MiB |"
  echo "|---|---|---|---|---|---|---|---|---|---|---|"

  # case label, input, then varnex's strings
  run_case() {
    local label=$1 t=$2
    shift 2
    local strings=""
    for s in "$@"; do strings+=" '$s'"; done
    commands=("cat $t > \$out" "$bin/pipelined_copy $t \$out" "$varnex $t \$out$strings")
    compare "$label"
  }
  t=$work/text
  if wants lf; then
    run_case "LF to CR LF" "$t"
    check "LF to CR LF" "[ \$(stat -c %s $work/out.varnex) -eq \$(( $size + \$(tr -cd '\n' < $t | wc -c) )) ] &&
                         tr -d '\r' < $work/out.varnex | cmp -s - $t"
  fi
  if wants tokens; then
    t=$work/tokens
    run_case "\`\$ref\` to \`\${ref}\`, once per ~200 bytes" "$t" '$ref' '${ref}'
    check "\$ref" "sed 's/\\\$ref/\${ref}/g' $t | cmp -s - $work/out.varnex"
  fi
  if wants never; then
    t=$work/text
    run_case "a string that never occurs" "$t" ZZZ x
    check "never" "cmp -s $t $work/out.varnex"
  fi
  if wants alternating; then
    t=$work/alternating
    run_case "\`ab\` over \`aXaX...\`" "$t" ab X
    check "aXaX" "cmp -s $t $work/out.varnex"
  fi
  if wants same; then
    t=$work/same
    run_case "\`ab\` over \`aaaa...\`" "$t" ab X
    check "aaaa" "cmp -s $t $work/out.varnex"
  fi
  check "the pipelined copy" "cmp -s $t $work/out.copy"
  rm -f "$work"/text "$work"/tokens "$work"/alternating "$work"/same "$work"/out.*
done
