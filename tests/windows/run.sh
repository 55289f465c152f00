#!/usr/bin/env bash
# Builds the 32-bit Windows program with the MinGW-w64 cross compiler and tests it under Wine: the
# unit tests of the portable core built as .exe files, then the end-to-end suite, a host program that
# drives interrupt-demo.exe and interrupt-demo-keys.exe in a pseudo-terminal. Skips, with exit
# status 0, when the cross compiler or Wine is not installed.
#
#   tests/windows/run.sh                      builds in build-win
#   WINDOWS_BUILD_DIR=/some/dir tests/windows/run.sh
set -euo pipefail

usage() {
  cat <<'USAGE'
usage: tests/windows/run.sh [--help]
Builds the 32-bit Windows program with the MinGW-w64 cross compiler and tests it under Wine: the
portable core's unit tests, then the end-to-end suite. Skips, with exit status 0, when the cross
compiler or Wine is not installed.

Environment:
  WINDOWS_BUILD_DIR  the build directory (default build-win in the source tree)

  --help  show this help and exit
USAGE
}

if [[ $# -gt 0 ]]; then
  if [[ $# == 1 && $1 == --help ]]; then usage; exit 0; fi
  echo "windows: unknown argument '$1'" >&2
  usage >&2
  exit 2
fi
cd "$(dirname "$0")/../.."
root=$PWD
build=$(realpath -m "${WINDOWS_BUILD_DIR:-$root/build-win}")
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))

for tool in i686-w64-mingw32-g++-posix i686-w64-mingw32-objdump wine wineserver wineboot; do
  if ! command -v "$tool" >/dev/null; then
    echo "windows: skipped, $tool is not installed (apt-get install g++-mingw-w64-i686 wine wine32:i386)"
    exit 0
  fi
done

generator=()
if [[ ! -f $build/CMakeCache.txt ]] && command -v ninja >/dev/null; then generator=(-G Ninja); fi
cmake -S . -B "$build" "${generator[@]}" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64-i686.cmake" >/dev/null
cmake --build "$build" -j "$jobs"

# The program needs no DLL beyond the system's: the compiler's runtime is linked in.
exe=$build/interrupt-demo.exe
imports=$(i686-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | sort | tr '\n' ' ')
echo "windows: interrupt-demo.exe imports ${imports}"
for dll in $imports; do
  case ${dll,,} in
    kernel32.dll | msvcrt.dll) ;;
    *) echo "windows: interrupt-demo.exe needs $dll, which Windows does not bring" >&2; exit 1 ;;
  esac
done

# Wine in a prefix of the build's own, without a display, debug output or installer prompts. One
# wine server serves the whole run and is ended with it.
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
trap 'wineserver -k 2>/dev/null || true' EXIT
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  echo "windows: creating the Wine prefix $WINEPREFIX (the first time takes a while)"
  wineboot -i </dev/null >/dev/null 2>&1
  wineserver -w
fi
wineserver -p
wineboot </dev/null >/dev/null 2>&1  # Wine's helper processes, before anything reads a program's output

echo "windows: unit tests under Wine"
ctest --test-dir "$build" -j "$jobs" --output-on-failure </dev/null

echo "windows: end-to-end tests under Wine"
e2e=$build/wine-e2e
generator=()
if [[ ! -f $e2e/CMakeCache.txt ]] && command -v ninja >/dev/null; then generator=(-G Ninja); fi
cmake -S tests/windows -B "$e2e" "${generator[@]}" \
  -DINTERRUPT_DEMO_EXE="$exe" -DINTERRUPT_DEMO_KEYS_EXE="$build/viewer/interrupt-demo-keys.exe" \
  -DWINE_PREFIX="$WINEPREFIX" >/dev/null
cmake --build "$e2e" -j "$jobs"
ctest --test-dir "$e2e" -j 4 --output-on-failure </dev/null
