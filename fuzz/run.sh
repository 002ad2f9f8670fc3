#!/usr/bin/env bash
# Runs one fuzz target: fuzz/run.sh TARGET SECONDS [extra libFuzzer flags]
# New inputs go to the build directory's corpus; the seeds here and the shared
# corpus beside the repository (when present) are only read.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${FUZZ_BUILD_DIR:-$root/build-fuzz}
target=$1
seconds=$2
shift 2
work="$dir/corpus/$target"
mkdir -p "$work" "$dir/findings/$target"
inputs=("$work" "$root/fuzz/seeds/$target")
shared="$root/../shared/corpus"
case $target in
  vcard|textfile) [ -d "$shared/vcard" ] && inputs+=("$shared/vcard") ;;
  csv) [ -d "$shared/csv" ] && inputs+=("$shared/csv") ;;
esac
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen
exec "$dir/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=1048576 -print_final_stats=1 -artifact_prefix="$dir/findings/$target/" \
  "$@" "${inputs[@]}"
