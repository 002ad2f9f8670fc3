#!/usr/bin/env bash
# Builds a Release build in build-bench, generates the synthetic address books into a
# temporary folder, runs every benchmark several times and prints one table of medians.
#   ./bench.sh [--quick]    --quick: 10,000 and 100,000 contacts only, fewer runs
set -euo pipefail
cd "$(dirname "$0")"

quick=0
for a in "$@"; do
  case "$a" in
    --quick) quick=1 ;;
    *) echo "usage: ./bench.sh [--quick]" >&2; exit 1 ;;
  esac
done
if [ "$quick" = 1 ]; then sizes="10000 100000"; reps=3; else sizes="10000 100000 1000000"; reps=5; fi
# For a partial run: BENCH_SIZES="1000000" BENCH_REPS=3 ./bench.sh
sizes=${BENCH_SIZES:-$sizes}
reps=${BENCH_REPS:-$reps}

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DPENNACARD_TESTS=OFF >/dev/null
ninja -C build-bench pennacard_gen pennacard_bench pennacard_window_bench pennacard_sync_bench \
  pennacard-cli pennacard_emptydb >/dev/null

bin=build-bench/bin
b=build-bench/bench/pennacard_bench
w=build-bench/bench/pennacard_window_bench
data=$(mktemp -d "${TMPDIR:-/tmp}/pennacard-bench.XXXXXX")
trap 'rm -rf "$data"' EXIT
out="$data/results.txt"
: >"$out"
export QT_QPA_PLATFORM=offscreen

label() { case "$1" in 10000) echo 10k ;; 100000) echo 100k ;; 1000000) echo 1M ;; *) echo "$1" ;; esac; }
run() { # run N command...: the command N times, its RESULT lines kept
  local n=$1; shift
  for _ in $(seq "$n"); do "$@" 2>/dev/null | grep '^RESULT' >>"$out" || echo "failed: $*" >&2; done
}

echo "Machine: $(nproc) cores; load before the run: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
run "$reps" "$b" pagefault
for k in csv vcf; do run "$reps" "$b" degenerate "$k" 50 "$data"; done
for n in $sizes; do
  l=$(label "$n")
  echo "== $l contacts: generating" >&2
  build-bench/bench/pennacard_gen "$n" "$data" "$bin/empty.db" >/dev/null 2>&1
  db="$data/books-$n.db"
  r=$reps; [ "$n" = 1000000 ] && [ "$r" -gt 3 ] && r=3
  echo "== $l: list, memory, window" >&2
  run "$r" "$b" list "$db" "$l"
  run "$r" "$b" memory "$db" "$l"
  run "$r" "$w" start "$db" "$bin" "$l"
  echo "== $l: search" >&2
  run "$r" "$b" searchindex "$db" "$l"
  run "$r" "$w" search "$db" "$bin" "$l"
  if [ "$n" != 1000000 ]; then
    echo "== $l: readers and imports" >&2
    for v in 21 30 40; do
      run "$r" "$b" import vcf "$data/contacts-$n-$v.vcf" "$bin/empty.db" "$data" "$l" "${v:0:1}.${v:1:1}"
    done
    run "$r" "$b" import csv "$data/contacts-$n.csv" "$bin/empty.db" "$data" "$l" csv
    run "$r" "$b" store "$db" "$data" "$l"
    run "$r" "$b" groups "$db" "$data" "$l"
  fi
  if [ "$n" = 100000 ]; then
    echo "== $l: exports, deletes, import stall" >&2
    for f in VCF2.1 VCF3.0 VCF4.0 CSV; do run "$r" "$b" export "$f" "$db" "$data" "$l"; done
    run "$r" "$b" delete "$db" "$data" "$l"
    run "$r" "$w" import "$data/contacts-$n-30.vcf" "$bin" "$l"
    run "$r" "$w" import "$data/contacts-$n.csv" "$bin" "$l"
    run "$r" "$w" delete "$db" "$bin" "$l"
    run "$r" "$w" photo "$db" "$bin" "$l"
  fi
  rm -f "$data"/contacts-"$n"* "$db"
done

echo
echo "Pennacard benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
python3 bench/report.py "$out"
# The sync's decision alone, for 100,000 contacts: no server needed.
echo
build-bench/bench/pennacard_sync_bench --plan 100000 | sed -n 's/^SYNC\t//p' | tr '\t' ' '
# Sync with a real CardDAV server (Debian's radicale), when it is installed. The
# pre-built pennacard-cli is asked for one incremental sync, start to exit.
if /usr/bin/python3 -c 'import radicale' 2>/dev/null; then
  echo
  mkdir -p "$data/sync"
  # The first sync up of 10,000 takes hours against Radicale: SYNC_UP_CONTACTS sets its size.
  build-bench/bench/pennacard_sync_bench "${SYNC_CONTACTS:-10000}" "$bin" "$data/sync" \
    "${SYNC_UP_CONTACTS:-1000}" |
    sed -n 's/^SYNC\t//p' | tr '\t' ' '
fi
# The raw lines stay for a second look: python3 bench/report.py build-bench/results.txt
cp "$out" build-bench/results.txt
