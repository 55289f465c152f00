#!/usr/bin/env bash
# Builds the release program and the benchmark's own programs (reference programs and harness) and
# prints the table of figures. The figures are measurements: a missed goal is printed in the table,
# never turned into a failure. Needs CMake, Ninja and a C/C++ compiler; strace for the write and
# call counts; libtermkey-dev and libncurses-dev for the references that use those libraries.
#
#   bench/run.sh [--quick] [--no-dynamic] [--build-dir DIR]
#
#   --quick        fewer runs, for a look in a few seconds; the figures are noisier
#   --no-dynamic   skip the dynamically linked program that is measured for comparison
#   --build-dir    where everything is built (default: build-bench in the source tree)
set -euo pipefail

bench_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(dirname "$bench_dir")
build_dir=$source_dir/build-bench
runs=(--pairs 500 --sessions 300 --idle-sessions 100 --escape-sessions 10)
dynamic=1
while [ $# -gt 0 ]; do
  case $1 in
    --quick) runs=(--pairs 100 --sessions 50 --idle-sessions 20 --escape-sessions 4) ;;
    --no-dynamic) dynamic=0 ;;
    --build-dir) build_dir=$2; shift ;;
    *) echo "usage: bench/run.sh [--quick] [--no-dynamic] [--build-dir DIR]" >&2; exit 2 ;;
  esac
  shift
done
mkdir -p "$build_dir/work"
build_dir=$(cd "$build_dir" && pwd)
log=$build_dir/build.log
: >"$log"
# Nothing here reads standard input; the harness gives each program a terminal of its own.
exec </dev/null

build() {  # build DIR CONFIGURE-ARGS...: configures and builds quietly, the output kept in the log
  local dir=$1
  shift
  if ! { cmake "$@" -B "$dir" && cmake --build "$dir" -j8; } >>"$log" 2>&1; then
    tail -n 30 "$log" >&2
    echo "bench: the build failed; see $log" >&2
    exit 1
  fi
}

echo "Building the release program, the reference programs and the harness in $build_dir ..."
# The program as released: the release preset, without the tests.
(cd "$source_dir" && build "$build_dir/program" --preset release -DINTERRUPT_DEMO_TESTS=OFF)
if [ "$dynamic" = 1 ]; then
  (cd "$source_dir" && build "$build_dir/program-dynamic" --preset release \
    -DINTERRUPT_DEMO_TESTS=OFF -DINTERRUPT_DEMO_STATIC=OFF)
fi
build "$build_dir/tools" -S "$bench_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
if commit=$(git -C "$source_dir" rev-parse --short HEAD 2>/dev/null); then
  if ! git -C "$source_dir" diff --quiet HEAD -- runtime src CMakeLists.txt CMakePresets.json; then
    commit="$commit with local changes to the program"
  fi
else
  commit="unknown (not a git checkout)"
fi
echo
echo "Date:     $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "Machine:  ${cpu:-unknown CPU}, $(nproc) CPUs, $(uname -sr)"
echo "Tools:    $(cc --version | head -n 1), $(ldd --version | head -n 1)"
echo "Program:  commit $commit"
echo

harness_args=(
  --program "$build_dir/program/interrupt-demo"
  --write-once "$build_dir/tools/write_once"
  --key-reply "$build_dir/tools/key_reply"
  --peak-rss "$build_dir/tools/peak_rss"
  --work-dir "$build_dir/work"
  "${runs[@]}"
)
if [ "$dynamic" = 1 ]; then
  harness_args+=(--dynamic-program "$build_dir/program-dynamic/interrupt-demo")
fi
# The libraries' references, where their libraries are installed; the table says of each one that
# is missing why its rows are not measured.
for library in termkey ncurses; do
  if [ -x "$build_dir/tools/key_$library" ]; then
    harness_args+=(--key-$library "$build_dir/tools/key_$library")
  else
    echo "bench: no $library reference (apt-get install lib$library-dev): its rows are skipped"
  fi
done
"$build_dir/tools/bench_harness" "${harness_args[@]}"
