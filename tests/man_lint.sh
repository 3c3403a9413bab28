#!/bin/sh
# The manual pages render without a single warning, by groff and by mandoc,
# and carry the date of the release, the newest in CHANGELOG.md.
# A missing renderer skips the test, except under CI=true.
status=0
release=$(sed -n 's/^## [^ ]* - //p' "$(dirname "$0")/../CHANGELOG.md" | head -1)
for tool in groff:groff-base mandoc:mandoc; do
  command -v "${tool%%:*}" >/dev/null || exec "$(dirname "$0")/missing_tool.sh" "${tool%%:*}" "${tool#*:}"
done
for page in "$@"; do
  out=$(groff -man -ww -z "$page" 2>&1) || status=1
  [ -z "$out" ] || { echo "groff, $page:"; echo "$out"; status=1; }
  out=$(mandoc -T lint -W all "$page" 2>&1) || status=1
  [ -z "$out" ] || { echo "mandoc, $page:"; echo "$out"; status=1; }
  date=$(sed -n 's/^\.TH [^ ]* 1 \([^ ]*\) .*/\1/p' "$page")
  [ "$date" = "$release" ] || { echo "$page: dated $date, the release $release"; status=1; }
done
exit $status
