#!/usr/bin/env bash
# Builds and runs every test: the unit and end-to-end suites in a plain build and under
# ThreadSanitizer and AddressSanitizer with UndefinedBehaviorSanitizer, then the Windows build under
# Wine where the cross compiler and Wine are installed. With --quick, the plain build only.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
presets=(default tsan asan)
windows=1
if [[ ${1:-} == --quick ]]; then presets=(default) windows=0; fi

for preset in "${presets[@]}"; do
  echo "== ${preset}: build and test"
  cmake --preset "${preset}" >/dev/null
  cmake --build --preset "${preset}" -j "${jobs}"
  ctest --preset "${preset}" -j "${jobs}" </dev/null
done

if [[ $windows == 1 ]]; then
  echo "== windows: build and test under Wine"
  tests/windows/run.sh
fi
