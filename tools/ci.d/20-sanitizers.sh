#!/usr/bin/env bash
# The test suite again under AddressSanitizer (with leak detection) and
# UndefinedBehaviorSanitizer, in a build directory of its own.
set -euo pipefail
cd "$(dirname "$0")/../.."
dir="${BUILD_DIR:-build}-asan"
# Test discovery runs the test programs at build time, so the options apply there too.
export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
if [ ! -f "$dir/build.ninja" ]; then
  # Line tables are all a sanitizer report needs; full debug information would
  # only make the build slower.
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
    -DPENNACARD_BENCH=OFF -DPENNACARD_WERROR=ON \
    "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined" \
    -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined >/dev/null
fi
# Only what the tests need: no window executable, no benchmarks.
targets=(core_tests gui_tests pennacard-cli)
if compgen -G "tests/e2e/*.cpp" >/dev/null; then
  targets+=(e2e_tests)
fi
# The sync tests run against a real server; the network code is worth the sanitizers too.
if compgen -G "tests/sync/*.cpp" >/dev/null; then
  targets+=(sync_tests)
fi
cmake --build "$dir" --target "${targets[@]}"
ctest --test-dir "$dir" --output-on-failure -j2 --timeout 900
