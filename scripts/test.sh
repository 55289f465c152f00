#!/usr/bin/env bash
# Builds and runs every test, stage by stage, each in a build directory of its own:
#   default   gcc with warnings as errors: the unit and end-to-end suites
#   clang     the same with clang
#   portable  the branches that macOS and the BSDs take, on this system (select in place of poll,
#             pipe and fcntl in place of pipe2, no static link, no Linux-only call)
#   tsan      under ThreadSanitizer
#   asan      under AddressSanitizer with UndefinedBehaviorSanitizer
#   i686      32-bit x86 Linux from the cross compiler, run as it is; the end-to-end suite by the
#             default stage's driver
#   aarch64   64-bit ARM Linux from the cross compiler, run under qemu-user; likewise
#   windows   the 32-bit Windows build under Wine (tests/windows/run.sh)
#
#   scripts/test.sh             every stage
#   scripts/test.sh --quick     the default stage only
#   scripts/test.sh STAGE...    the stages named (a cross stage builds the default stage first)
#
# A stage whose tools are not installed is skipped with a message, except in CI (CI=true), where
# that is an error: .ci/run installs them all.
set -euo pipefail
cd "$(dirname "$0")/.."

all=(default clang portable tsan asan i686 aarch64 windows)
stages=("${all[@]}")
if [[ ${1:-} == --quick ]]; then
  stages=(default)
elif [[ $# -gt 0 ]]; then
  stages=("$@")
fi
for stage in "${stages[@]}"; do
  if [[ " ${all[*]} " != *" $stage "* ]]; then
    echo "usage: scripts/test.sh [--quick | STAGE...], stages: ${all[*]}" >&2
    exit 2
  fi
done
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))

# missing TOOL...: names the first tool that is not installed, if any.
missing() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then echo "$tool"; return; fi
  done
}

# skip STAGE TOOL PACKAGES: a stage without its tools.
skip() {
  if [[ ${CI:-} == true ]]; then
    echo "== $1: $2 is not installed (apt-get install $3)" >&2
    exit 1
  fi
  echo "== $1: skipped, $2 is not installed (apt-get install $3)"
}

preset() {  # preset NAME: configures, builds and tests one preset
  echo "== $1: build and test"
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
  ctest --preset "$1" -j "$jobs" </dev/null
}

built_default=0
for stage in "${stages[@]}"; do
  case $stage in
    default)
      preset default
      built_default=1
      ;;
    clang)
      if tool=$(missing clang clang++) && [[ -n $tool ]]; then skip clang "$tool" clang; continue; fi
      preset clang
      ;;
    i686 | aarch64)
      tools=("$stage-linux-gnu-g++")
      packages="g++-$stage-linux-gnu"
      if [[ $stage == aarch64 ]]; then tools+=(qemu-aarch64-static) packages+=" qemu-user-static"; fi
      if tool=$(missing "${tools[@]}") && [[ -n $tool ]]; then skip "$stage" "$tool" "$packages"; continue; fi
      # The default build's end-to-end driver runs the cross build's programs.
      if [[ $built_default == 0 ]]; then
        preset default
        built_default=1
      fi
      preset "$stage"
      ;;
    windows)
      echo "== windows: build and test under Wine"
      tests/windows/run.sh
      ;;
    *)
      preset "$stage"
      ;;
  esac
done
