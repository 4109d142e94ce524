#!/usr/bin/env bash
# A scan file of ten million entries, warm cache:
#   window  File > Open Scan in the real program (big_file_bench): time to the
#           drive's list, peak memory, the largest folder's list fill, a sort
#           by Name and a page of scrolling
#   reader  the scan file reader alone (open_scan_bench) beside
#           `ncdu -f FILE -o /dev/null`, with the peak memory of each
# The file is made once by make_scan_file (the same seed, the same file).
#
#   bash bench/run_big_file_bench.sh [FILE] [RUNS] [ENTRIES]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench_common.sh
FILE="${1:-${TMPDIR:-/tmp}/volumetra-bench-10m.json}"
RUNS="${2:-3}"
ENTRIES="${3:-10000000}"

for target in make_scan_file big_file_bench open_scan_bench; do BuildBench "$target"; done
[ -s "$FILE" ] || ./build/bench/make_scan_file "$FILE" "$ENTRIES"
cat "$FILE" > /dev/null

for run in $(seq "$RUNS"); do
  echo "window, run $run:"
  QT_QPA_PLATFORM=offscreen ./build/bench/big_file_bench "$FILE" | sed 's/^/  /'
done

# PeakRun COMMAND...: prints "seconds peak_MB" of one run of COMMAND.
PeakRun() {
  /usr/bin/time -f '%e %M' "$@" 2>&1 > /dev/null | tail -n 1 | awk '{printf "%s %.0f\n", $1, $2 / 1024}'
}

printf '%-4s %9s %9s %6s %10s %10s\n' run open_s ncdu_f_s ratio peak_MB ncdu_MB
for run in $(seq "$RUNS"); do
  read -r open openPeak < <(PeakRun ./build/bench/open_scan_bench "$FILE")
  read -r theirs theirsPeak < <(PeakRun ncdu --ignore-config -0 -f "$FILE" -o /dev/null)
  printf '%-4s %9.2f %9.2f %6.2f %10s %10s\n' "$run" "$open" "$theirs" "$(echo "$open / $theirs" | bc -l)" \
    "$openPeak" "$theirsPeak"
done
echo "goals: open to the drive's list at most 12 s, peak at most 1.2 GB; fill, sort by Name at most 300 ms;"
echo "       a scroll step at most 16 ms; the reader at most 1.5 x ncdu's time"
