#!/usr/bin/env bash
# Builds the key decoder's fuzz target with clang in a build directory of its own and runs it for a
# bounded time on a corpus seeded with the known key sequences. Exits non-zero when the build fails
# or the fuzzer finds a crash, leaving the crashing input in the build directory.
set -euo pipefail

usage() {
  cat <<'USAGE'
usage: fuzz/run.sh [--help]
Builds the terminal key decoder's fuzz target with clang (libFuzzer) and fuzzes it for a bounded
time on a corpus seeded with the known key sequences. Exits with a non-zero status when the build
fails or the fuzzer finds a crash, whose input it leaves in the build directory.

Environment:
  FUZZ_SECONDS    how long to fuzz, in seconds (default 60)
  FUZZ_BUILD_DIR  the build directory (default build-fuzz in the source tree)
  FUZZ_CXX        the C++ compiler, one with libFuzzer (default clang++)
  FUZZ_JOBS       parallel build jobs (default 8)

  --help  show this help and exit
USAGE
}

if [[ $# -gt 0 ]]; then
  if [[ $# == 1 && $1 == --help ]]; then usage; exit 0; fi
  echo "fuzz: unknown argument '$1'" >&2
  usage >&2
  exit 2
fi
here="$(cd "$(dirname "$0")" && pwd)"
build="${FUZZ_BUILD_DIR:-$(dirname "$here")/build-fuzz}"
seconds="${FUZZ_SECONDS:-60}"

generator=()
if command -v ninja >/dev/null; then generator=(-G Ninja); fi
cmake -S "$here" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="${FUZZ_CXX:-clang++}" >/dev/null
cmake --build "$build" -j"${FUZZ_JOBS:-8}"

seeds="$build/seeds"
corpus="$build/corpus"
rm -rf "$seeds"
mkdir -p "$seeds" "$corpus"
"$build/key_decoder_seeds" "$seeds"

echo "fuzzing the key decoder for ${seconds} s"
"$build/key_decoder_fuzz" -max_total_time="$seconds" -timeout=10 -max_len=4096 \
  -print_final_stats=1 -artifact_prefix="$build/" "$corpus" "$seeds"
