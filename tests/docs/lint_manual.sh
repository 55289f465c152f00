#!/bin/sh
# Checks a manual page with mandoc: no message at the level of a warning or above. Exits 77 (a skip,
# to CTest) when mandoc is not installed.
#
#   tests/docs/lint_manual.sh PAGE
set -eu
if ! command -v mandoc >/dev/null 2>&1; then
  echo "manual page: skipped, mandoc is not installed (apt-get install mandoc)"
  exit 77
fi
status=0
messages=$(mandoc -Tlint -W warning "$1" 2>&1) || status=$?
if [ "$status" -ne 0 ] || [ -n "$messages" ]; then
  printf '%s\n' "$messages" >&2
  echo "manual page: mandoc -Tlint -W warning $1 exits with $status" >&2
  exit 1
fi
echo "manual page: mandoc finds nothing to warn about in $1"
