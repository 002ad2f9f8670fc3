#!/usr/bin/env bash
# A short run of every fuzz target on its seeds and the shared corpus: a crash,
# hang, leak or sanitizer report found here fails the check.
set -euo pipefail
cd "$(dirname "$0")/../.."
if ! tools/ensure-packages.sh clang-14 libclang-rt-14-dev || ! command -v clang++-14 >/dev/null; then
  echo "clang-14 with libFuzzer is not available: fuzz smoke run skipped"
  exit 0
fi
export FUZZ_BUILD_DIR="$PWD/${BUILD_DIR:-build}-fuzz"
fuzz/build.sh
seconds=${FUZZ_SECONDS:-10}
failed=()
for t in vcard textfile csv birthday photo language settings; do
  echo "-- fuzz_$t ($seconds s)"
  if ! fuzz/run.sh "$t" "$seconds" >"$FUZZ_BUILD_DIR/smoke-$t.log" 2>&1; then
    tail -n 40 "$FUZZ_BUILD_DIR/smoke-$t.log"
    failed+=("$t")
  else
    grep -E "^(stat::number_of_executed_units|#[0-9]+ +DONE)" "$FUZZ_BUILD_DIR/smoke-$t.log" | tail -n 2 || true
  fi
done
if ((${#failed[@]})); then
  echo "fuzz findings in: ${failed[*]} (inputs in $FUZZ_BUILD_DIR/findings/)"
  exit 1
fi
