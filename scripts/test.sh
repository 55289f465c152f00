#!/usr/bin/env bash
# Builds and runs every test, stage by stage, each in a build directory of its own:
#   default   gcc with warnings as errors: the unit and end-to-end suites, and the real-terminal suite
#   clang     the same with clang
#   libcxx    the same with clang and its C++ library, libc++ (macOS's), GoogleTest built for it
#   portable  the branches that macOS and the BSDs take, on this system (select in place of poll,
#             sigwait in place of signalfd, no static link, no Linux-only call)
#   tsan      under ThreadSanitizer
#   asan      under AddressSanitizer with UndefinedBehaviorSanitizer
#   i686      32-bit x86 Linux from the cross compiler, run as it is; the end-to-end suite by the
#             default stage's driver
#   aarch64   64-bit ARM Linux from the cross compiler, run under qemu-user; likewise
#   windows   the 32-bit Windows build under Wine (tests/windows/run.sh)
#
# Every stage asked for runs, also after one has failed; at the end one line per stage says how it
# went and how long it took, and the script exits with status 1 if any stage failed.
set -uo pipefail
cd "$(dirname "$0")/.."

all=(default clang libcxx portable tsan asan i686 aarch64 windows)

usage() {
  cat <<EOF
usage: scripts/test.sh [--quick | STAGE...]
Builds and runs the tests, stage by stage, and prints a summary line per stage.
  (no argument)  every stage: ${all[*]}
  --quick        the default stage only
  STAGE...       the stages named (a cross stage builds the default stage first)
  --help         this text
A stage whose tools are not installed is skipped with a message, except with CI=true, where that
is a failure. Exit status: 0 when no stage failed, 1 when one did, 2 for a wrong argument.
EOF
}

stages=("${all[@]}")
if [[ $# -eq 1 && $1 == --help ]]; then
  usage
  exit 0
elif [[ $# -eq 1 && $1 == --quick ]]; then
  stages=(default)
elif [[ $# -gt 0 ]]; then
  stages=("$@")
fi
for stage in "${stages[@]}"; do
  if [[ " ${all[*]} " != *" $stage "* ]]; then
    usage >&2
    exit 2
  fi
done
jobs=$(($(nproc) < 8 ? $(nproc) : 8))

# missing TOOL...: names the first tool that is not installed, if any.
missing() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "$tool"
      return
    fi
  done
}

# needs TOOLS PACKAGES: succeeds when every tool is installed; otherwise notes why the stage cannot
# run, which outside CI makes it a skip.
needs() {
  local tool
  tool=$(missing $1)
  [[ -z $tool ]] && return 0
  reason="$tool is not installed (apt-get install $2)"
  return 1
}

# has_libcxx: succeeds when clang++ compiles against libc++ and GoogleTest's sources are there to
# build for it; otherwise notes why the libcxx stage cannot run.
has_libcxx() {
  if ! echo '#include <string>' | clang++ -stdlib=libc++ -x c++ -fsyntax-only - 2>/dev/null; then
    reason="libc++ is not installed (apt-get install libc++-14-dev libc++abi-14-dev)"
  elif [[ ! -f /usr/src/googletest/CMakeLists.txt ]]; then
    reason="GoogleTest's sources are not installed (apt-get install googletest)"
  else
    return 0
  fi
  return 1
}

# preset NAME: configures, builds and tests one preset; on failure `reason` says which step failed.
preset() {
  if ! cmake --preset "$1" >/dev/null; then
    reason="configuring failed"
  elif ! cmake --build --preset "$1" -j "$jobs"; then
    reason="the build failed"
  elif ! ctest --preset "$1" -j "$jobs" </dev/null; then
    reason="tests failed (ctest's list above)"
  else
    return 0
  fi
  return 1
}

# The end-to-end driver of the default build runs the cross builds' programs: built once, for the
# first cross stage, when no default stage came before it.
default_driver=unknown
driver_for_cross() {
  if [[ $default_driver == unknown ]]; then
    echo "== the default build, whose end-to-end driver runs the cross build's programs"
    if cmake --preset default >/dev/null && cmake --build --preset default -j "$jobs"; then
      default_driver=built
    else
      default_driver=failed
    fi
  fi
  [[ $default_driver == built ]] && return 0
  reason="the default build, whose driver runs its tests, did not build"
  return 1
}

# run_stage STAGE: runs one stage; sets `outcome` (passed, failed or skipped) and `reason`.
run_stage() {
  local stage=$1 tools packages
  reason=
  case $stage in
    clang)
      tools="clang clang++" packages=clang
      ;;
    libcxx)
      tools="clang clang++" packages="clang libc++-14-dev libc++abi-14-dev googletest"
      ;;
    i686 | aarch64)
      tools="$stage-linux-gnu-g++" packages="g++-$stage-linux-gnu"
      if [[ $stage == aarch64 ]]; then tools+=" qemu-aarch64-static" packages+=" qemu-user-static"; fi
      ;;
    windows)
      tools="i686-w64-mingw32-g++-posix i686-w64-mingw32-objdump wine wineserver wineboot"
      packages="g++-mingw-w64-i686 wine wine32:i386"
      ;;
    *)
      tools="cmake ninja" packages="cmake ninja-build"
      ;;
  esac
  if ! needs "$tools" "$packages" || { [[ $stage == libcxx ]] && ! has_libcxx; }; then
    if [[ ${CI:-} == true ]]; then outcome=failed; else outcome=skipped; fi
    return
  fi
  case $stage in
    i686 | aarch64)
      if ! driver_for_cross; then
        outcome=failed
        return
      fi
      preset "$stage"
      ;;
    windows)
      tests/windows/run.sh
      ;;
    *)
      preset "$stage"
      ;;
  esac
  if [[ $? -eq 0 ]]; then outcome=passed; else outcome=failed; fi
  if [[ $stage == default && $outcome == passed ]]; then default_driver=built; fi
}

summary=()
passed=0 failed=0 skipped=0
for stage in "${stages[@]}"; do
  echo "== $stage: build and test"
  begin=$SECONDS
  run_stage "$stage"
  line=$(printf '%-9s %-8s %5d s' "$stage" "$outcome" $((SECONDS - begin)))
  [[ -n $reason ]] && line+="  $reason"
  echo "== $line"
  summary+=("$line")
  case $outcome in
    passed) passed=$((passed + 1)) ;;
    failed) failed=$((failed + 1)) ;;
    skipped) skipped=$((skipped + 1)) ;;
  esac
done

echo
echo "== summary"
printf '%s\n' "${summary[@]}"
echo "stages: $passed passed, $failed failed, $skipped skipped"
[[ $failed -eq 0 ]]
