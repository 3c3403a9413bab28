#!/bin/sh
# Runs a program of the Windows build under Wine for its tests, in the
# throwaway prefix that tests/wine/session.sh starts. Without that session
# Wine would make a prefix of 700 MB in the real HOME and leave its server
# holding ctest's output: this says what to run first instead.
if [ -z "${WINE_USER_DESKTOP:-}" ] || [ ! -d "${WINEPREFIX:-/nonexistent}" ]; then
  echo "The Windows tests run in a throwaway Wine prefix whose server is started first:" \
       "bash tests/run.sh windows (or windows32) runs them all; or, in bash," \
       "source tests/wine/session.sh && wine_session_start, then ctest --preset windows," \
       "then wine_session_stop." >&2
  exit 1
fi
# Wine's loader now and then fails to start a program at all, before any
# of it has run, and its launcher prints "Application could not be
# started ... ShellExecuteEx failed" on standard output: that start is
# tried once more. Where a test driver runs a program under test
# (TOOL_RUNNER is set) its standard output stays the caller's, as the test
# means it, and the driver looks for that text in it (run_tool.cpp);
# otherwise ctest runs a test program, whose output goes through a file
# first, so that the text can be seen there.
errors=$(mktemp "${TMPDIR:-/tmp}/wine-errors.XXXXXX")
output=$(mktemp "${TMPDIR:-/tmp}/wine-output.XXXXXX")
for try in 1 2; do
  if [ -n "${TOOL_RUNNER:-}" ]; then
    wine "$@" 2>"$errors"
  else
    wine "$@" >"$output" 2>"$errors"
  fi
  code=$?
  if [ $code -ne 0 ] && [ $try = 1 ] && grep -q 'ShellExecuteEx failed' "$errors" "$output"; then
    echo "in_session.sh: Wine could not start $1; trying once more" >&2
    sleep 1
    continue
  fi
  break
done
[ -n "${TOOL_RUNNER:-}" ] || cat "$output"
cat "$errors" >&2
rm -f "$errors" "$output"
exit $code
