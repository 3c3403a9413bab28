#!/bin/sh
# Stands in for tests that a missing tool keeps from running: they are
# skipped with the reason, except under CI=true, where they fail.
echo "SKIP: $1 is missing (Debian package $2)"
[ "${CI:-}" = true ] && exit 1
exit 77
