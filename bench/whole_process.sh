#!/usr/bin/env bash
# Whole-process timings of varnex against a plain copy and the tools users
# would otherwise pick, side by side in one run (ratios hold between
# machines; absolute times drift). Inputs are generated deterministically
# in a temporary folder, which is removed afterwards.
#
#   bash bench/whole_process.sh            # 1 GiB inputs, median of 5 runs
#   SIZE=268435456 RUNS=3 bash bench/whole_process.sh
set -euo pipefail
cd "$(dirname "$0")/.."

size=${SIZE:-1073741824}
runs=${RUNS:-5}

cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
bin=$PWD/build-bench/bin

work=$(mktemp -d "${TMPDIR:-/tmp}/varnex-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$bin/make_input" text "$size" >"$work/text"
"$bin/make_input" tokens "$size" >"$work/tokens"
"$bin/make_input" alternating "$size" >"$work/alternating"

# One case: a label, then commands (each a string for bash -c) named
# "tool::command", each writing to $out, which is out.N for the N-th
# command. Runs every command `runs` times, round robin, so that a
# drift of the machine hits all alike, and prints median wall time, ratio
# to the first command (the plain copy) and peak resident memory.
declare -A times
run_case() {
  local title=$1
  shift
  local names=() commands=()
  for spec in "$@"; do
    names+=("${spec%%::*}")
    commands+=("${spec#*::}")
  done
  for ((r = 0; r < runs; r++)); do
    for i in "${!commands[@]}"; do
      # The previous outputs' dirty pages are written back before the clock
      # starts, so that no run pays for another's writeback.
      rm -f "$work/out.$i"
      sync
      local t0 t1
      t0=$(date +%s%N)
      out="$work/out.$i" bash -c "${commands[$i]}" >/dev/null
      t1=$(date +%s%N)
      times[$i,$r]=$(( (t1 - t0) / 1000000 ))
    done
  done
  echo
  echo "### $title"
  echo
  echo "| tool | median s | × cat | peak RSS MiB |"
  echo "|---|---|---|---|"
  local base=""
  for i in "${!commands[@]}"; do
    local sorted median rss="-"
    sorted=$(for ((r = 0; r < runs; r++)); do echo "${times[$i,$r]}"; done | sort -n)
    median=$(echo "$sorted" | sed -n "$(( (runs + 1) / 2 ))p")
    [ -n "$base" ] || base=$median
    if [ -x /usr/bin/time ]; then
      rm -f "$work/out.$i"
      rss=$( { out="$work/out.$i" /usr/bin/time -f '%M' bash -c "exec ${commands[$i]}" >/dev/null; } 2>&1 | tail -n 1)
      rss=$(awk -v k="$rss" 'BEGIN { printf "%.1f", k / 1024 }')
    fi
    awk -v n="${names[$i]}" -v m="$median" -v b="$base" -v rss="$rss" \
      'BEGIN { printf "| %s | %.2f | %.2f | %s |\n", n, m / 1000, m / b, rss }'
  done
}

same() {
  cmp -s "$1" "$2" || { echo "OUTPUTS DIFFER: $1 $2" >&2; exit 1; }
}

echo "Input size $size bytes, median of $runs runs, $(nproc) cores, $(uname -m), $(date -u +%Y-%m-%d)"

# cat copies inside the kernel where it can (copy_file_range); dd with 1 MiB
# blocks is the floor for a program that reads the bytes and writes them.
in=$work/text
cases=("cat::cat $in > \$out"
       "varnex::$bin/varnex $in \$out"
       "dd bs=1M (read/write copy)::dd if=$in of=\$out bs=1M status=none"
       "sed::sed 's/\$/\\r/' $in > \$out"
       "perl::perl -pe 's/\\n/\\r\\n/' $in > \$out")
command -v unix2dos >/dev/null && cases+=("unix2dos::unix2dos -q -n $in \$out")
run_case "LF to CR LF over text" "${cases[@]}"
for i in 3 4 5; do [ -f "$work/out.$i" ] && same "$work/out.1" "$work/out.$i"; done

in=$work/tokens
run_case "A 4-byte string about once per 200 bytes, replaced by 6 bytes" \
  "cat::cat $in > \$out" \
  "varnex::$bin/varnex $in \$out @ID@ '<ID42>'" \
  "dd bs=1M (read/write copy)::dd if=$in of=\$out bs=1M status=none" \
  "sed::sed 's/@ID@/<ID42>/g' $in > \$out"
same "$work/out.1" "$work/out.3"

in=$work/alternating
run_case "Worst case: 'ab' over 'aXaX...'" \
  "cat::cat $in > \$out" \
  "varnex::$bin/varnex $in \$out ab X" \
  "dd bs=1M (read/write copy)::dd if=$in of=\$out bs=1M status=none"
same "$work/out.1" "$in"
