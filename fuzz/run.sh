#!/usr/bin/env bash
# Builds the key decoder's fuzz target with clang in a build directory of its own and runs it for a
# bounded time (FUZZ_SECONDS, 60 by default) on a corpus seeded with the known key sequences.
# Exits non-zero when the build fails or the fuzzer finds a crash, leaving the crashing input in
# the build directory.
set -euo pipefail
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
