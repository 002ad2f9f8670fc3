#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer in their own build directory.
#   fuzz/build.sh            -> ${FUZZ_BUILD_DIR:-build-fuzz}/fuzz_<target>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${FUZZ_BUILD_DIR:-$root/build-fuzz}
if [ ! -f "$dir/build.ninja" ]; then
  CC=clang-14 CXX=clang++-14 cmake -S "$root/fuzz" -B "$dir" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
ninja -C "$dir" ${FUZZ_JOBS:+-j "$FUZZ_JOBS"} fuzzers
