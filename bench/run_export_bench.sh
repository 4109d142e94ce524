#!/usr/bin/env bash
# Scan files against ncdu on the synthetic trees (and any folders given in
# FOLDERS, such as /usr), warm cache:
#   export  `volumetra --export FILE TREE` beside `ncdu -0 -x -o FILE TREE`
#   zst     `volumetra --export FILE.zst TREE` beside
#           `ncdu -0 -x -o - TREE | zstd -1`
#   open    reading ncdu's export of TREE (open_scan_bench) beside
#           `ncdu -f FILE -o /dev/null`
#   memory  bytes per entry held after opening, beside those of a scan
# Prints the median wall times over RUNS runs and their ratios.
#
#   bash bench/run_export_bench.sh [TREES_FOLDER] [RUNS] [SHAPES] [FOLDERS]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench_common.sh
TREES="${1:-${TMPDIR:-/tmp}/volumetra-bench-trees}"
RUNS="${2:-5}"
SHAPES="${3:-mixed wide flat}"
FOLDERS="${4:-}"
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT

BuildBench volumetra
BuildBench open_scan_bench

printf '%-6s %9s %8s %6s %8s %8s %6s %9s %8s %6s %10s %10s %10s\n' tree export_s ncdu_s ratio zst_s ncdu_z_s ratio \
  open_s ncdu_f_s ratio held_B/e peak_B/e scan_B/e
for shape in $SHAPES $FOLDERS; do
  if [ -d "$shape" ]; then
    tree="$shape"
    du -sx "$tree" > /dev/null 2>&1 || true
  else
    tree="$TREES/$shape"
    PrepareTree "$tree" "$shape"
  fi
  ours="$(MedianWallTime "$RUNS" ./build/volumetra -0 --export "$OUT/ours.json" "$tree" 2>/dev/null || true)"
  theirs="$(MedianWallTime "$RUNS" ncdu --ignore-config -0 -x -o "$OUT/theirs.json" "$tree" 2>/dev/null)"
  oursZst="$(MedianWallTime "$RUNS" ./build/volumetra -0 --export "$OUT/ours.json.zst" "$tree" 2>/dev/null || true)"
  theirsZst="$(MedianWallTime "$RUNS" bash -c "ncdu --ignore-config -0 -x -o - '$tree' 2>/dev/null | zstd -1 -q > '$OUT/theirs.json.zst'")"
  open="$(MedianWallTime "$RUNS" ./build/bench/open_scan_bench "$OUT/theirs.json")"
  ncduOpen="$(MedianWallTime "$RUNS" ncdu --ignore-config -0 -f "$OUT/theirs.json" -o /dev/null)"
  opened="$(./build/bench/open_scan_bench "$OUT/theirs.json")"
  scanned="$(./build/bench/open_scan_bench --scan "$tree")"
  held="$(echo "$opened" | awk '$1 == "held" {print $2}')"
  peak="$(echo "$opened" | awk '$1 == "peak" {print $2}')"
  scan="$(echo "$scanned" | awk '$1 == "held" {print $2}')"
  printf '%-6s %9.3f %8.3f %6.2f %8.3f %8.3f %6.2f %9.3f %8.3f %6.2f %10.1f %10.1f %10.1f\n' "$(basename "$shape")" \
    "$ours" "$theirs" "$(echo "$ours / $theirs" | bc -l)" "$oursZst" "$theirsZst" "$(echo "$oursZst / $theirsZst" | bc -l)" \
    "$open" "$ncduOpen" "$(echo "$open / $ncduOpen" | bc -l)" "$held" "$peak" "$scan"
done
echo "goals: export ratio at most 0.60, zst ratio at most 0.70, open ratio below 1.00, held bytes per entry at most a scan's"
