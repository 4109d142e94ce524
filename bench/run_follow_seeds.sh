#!/usr/bin/env bash
# Follows seeded random changes to a fixture in each way the program
# watches: as root with one fanotify mark on the file system, and as an
# ordinary user with inotify on each folder (the test starts itself again
# as "nobody"). COUNT seeds (default 1,000) from FIRST (default 1) each way;
# prints how many seeds ended in a tree unlike a fresh scan of the fixture
# (goal: 0), then how often each kind of difference came first. Every
# seed's outcome, with the changes of each differing one, is in LOG.
#
#   bash bench/run_follow_seeds.sh [COUNT] [FIRST] [LOG]
set -uo pipefail
cd "$(dirname "$0")/.."
source bench/bench_common.sh
COUNT="${1:-1000}"
FIRST="${2:-1}"
LOG="${3:-${TMPDIR:-/tmp}/volumetra-follow-seeds.log}"

BuildBench scan_tests
: > "$LOG"
for mode in Root User; do
  VOLUMETRA_FOLLOW_SEEDS="$FIRST:$COUNT" QT_QPA_PLATFORM=offscreen ./build/tests/scan_tests \
    --gtest_filter="Modes/FollowSeedsTest.*/$mode" >> "$LOG" 2>&1
done

# One line a seed: "follow seed N, MODE: same as a fresh scan" or its first
# difference.
outcomes=$(grep -E '^follow seed [0-9]+, ' "$LOG")
for label in 'root (fanotify)' 'user (inotify)'; do
  seeds=$(grep -cF ", $label: " <<< "$outcomes")
  differing=$(grep -F ", $label: " <<< "$outcomes" | grep -cvF ': same as a fresh scan')
  if [ "$seeds" -eq 0 ]; then
    echo "$label: no seed ran (the root mode needs root; see $LOG)"
  elif [ "$seeds" -lt "$COUNT" ]; then
    echo "$label: $differing of $seeds differ (the run stopped after $seeds of $COUNT seeds; see $LOG)"
  else
    echo "$label: $differing of $seeds differ"
  fi
done

# The first difference of each differing seed, its paths and numbers left
# out: how often each kind came first.
grep -vF ': same as a fresh scan' <<< "$outcomes" |
  sed -E 's/^follow seed [0-9]+, ([^:]+): (round [0-9]+, [^:]* listed: )?/\1: /; s/: [^:;]*: /: /; s/[0-9]+/N/g' |
  sort | uniq -c | sort -rn
echo "log: $LOG"
