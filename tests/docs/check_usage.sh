#!/bin/sh
# Checks that each script answers as a command-line tool: --help prints its usage on standard
# output and exits 0 at once, and an unknown argument prints the usage on standard error and exits
# 2, neither doing anything else (a script that went on to build would take far longer than the
# limit each is given here).
#
#   tests/docs/check_usage.sh SCRIPT...
set -eu
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT

failures=0
fail() {
  echo "$1: $2" >&2
  failures=$((failures + 1))
}

for script in "$@"; do
  status=0
  timeout 10 "$script" --help >"$out" 2>"$err" </dev/null || status=$?
  [ "$status" -eq 0 ] || fail "$script" "--help exits with $status"
  head -n 1 "$out" | grep -q '^usage: ' || fail "$script" "--help prints no usage on standard output"
  [ ! -s "$err" ] || fail "$script" "--help writes to standard error: $(head -n 1 "$err")"

  status=0
  timeout 10 "$script" --no-such-option >"$out" 2>"$err" </dev/null || status=$?
  [ "$status" -eq 2 ] || fail "$script" "an unknown option exits with $status, not 2"
  grep -q '^usage: ' "$err" || fail "$script" "an unknown option prints no usage on standard error"
  [ ! -s "$out" ] || fail "$script" "an unknown option writes to standard output"
done

if [ "$failures" -gt 0 ]; then exit 1; fi
echo "scripts: each answers --help and refuses an unknown option"
