#!/bin/sh
# CONTRIBUTING.md's table of lanes holds the lanes of tests/run.sh, in its
# order, and nothing else.
here=$(dirname "$0")
lanes=$(sed -n 's/^all_lanes=(\(.*\))$/\1/p' "$here/run.sh" | tr ' ' '\n')
# The first cell of each row; a row of two lanes names them "asan, tsan".
documented=$(sed -n '/^## The test command and its lanes/,/^## /p' "$here/../CONTRIBUTING.md" |
  sed -n 's/^| \([a-z0-9, -]*\) | .*/\1/p' | sed 's/, /\n/g')
[ -n "$lanes" ] || { echo "no all_lanes in tests/run.sh"; exit 1; }
if [ "$lanes" != "$documented" ]; then
  echo "tests/run.sh's lanes:"; echo "$lanes"
  echo "CONTRIBUTING.md's lanes:"; echo "$documented"
  exit 1
fi
