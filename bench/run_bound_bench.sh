#!/usr/bin/env bash
# Crafted scan files that try the bounds of the reader and of the comparison,
# each a few kilobytes compressed:
#   equal   one folder of 120,000 entries all named "a", twice (the later
#           with every seventh size changed): `volumetra --compare` of the two
#   deep    folders nested 16,380 deep: the reader's peak memory
#   wide    one folder of 2,000,000 entries: the reader's peak memory
# Prints the median wall time of the comparison over RUNS runs, and for each
# file read the memory its tree holds and the reader's peak (open_scan_bench),
# beside the bound of twice the tree plus 16 MB.
#
#   bash bench/run_bound_bench.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench_common.sh
RUNS="${1:-5}"
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT

BuildBench volumetra
BuildBench open_scan_bench

python3 - "$OUT" <<'PY'
import sys
out = sys.argv[1]
head = '[1,2,{"progname":"bench","progver":"1","timestamp":1700000000},\n'

def write(name, text):
    with open(f"{out}/{name}", "w") as f:
        f.write(text)

def equal(changed):
    sizes = (8192 if changed and i % 7 == 0 else 4096 for i in range(120000))
    return head + '[{"name":"/r"},[{"name":"d"},' + ",".join(
        '{"name":"a","asize":%d,"dsize":%d}' % (s, s) for s in sizes) + "]]]\n"

write("equal-old.json", equal(False))
write("equal-new.json", equal(True))
depth = 16380
write("deep.json", head + '[{"name":"/r"}' + ',[{"name":"d"}' * depth + "]" * depth + "]]\n")
write("wide.json", head + '[{"name":"/r"},' + ",".join(['{"name":"a"}'] * 2000000) + "]]\n")
PY
for file in equal-old equal-new deep wide; do zstd -q -19 --rm "$OUT/$file.json"; done

printf '%-44s %9.3f s  (%s and %s bytes)\n' "volumetra --compare, 120,000 names \"a\"" \
  "$(MedianWallTime "$RUNS" ./build/volumetra --compare "$OUT/equal-old.json.zst" "$OUT/equal-new.json.zst")" \
  "$(stat -c %s "$OUT/equal-old.json.zst")" "$(stat -c %s "$OUT/equal-new.json.zst")"
printf '%-10s %10s %10s %10s %10s\n' file zst_bytes tree_MB peak_MB bound_MB
for file in deep wide; do
  opened="$(./build/bench/open_scan_bench "$OUT/$file.json.zst")"
  held="$(echo "$opened" | awk '/^held_mb/ {print $2}')"
  peak="$(echo "$opened" | awk '/^peak_mb/ {print $2}')"
  printf '%-10s %10s %10.1f %10.1f %10.1f\n' "$file" "$(stat -c %s "$OUT/$file.json.zst")" "$held" "$peak" \
    "$(echo "2 * $held + 16" | bc -l)"
done
echo "goals: --compare at most 0.5 s; each peak at most the bound"
