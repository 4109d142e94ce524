#!/usr/bin/env bash
# Following the disk as a desktop user does, with inotify folder by folder:
# `live_bench TREE tar ARCHIVE` on a fresh drive, ARCHIVE holding FILES small
# files (100,000) in 100 folders. It reports the interface thread's longest
# gap while the archive is unpacked into the watched drive and followed, and
# the processor time the watch and its rescans add. Run as root, it drops to
# the user nobody first, for whom a whole file system cannot be watched.
#
#   bash bench/run_live_bench.sh [FILES]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench_common.sh
FILES="${1:-100000}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

BuildBench live_bench
mkdir -p "$WORK/tree" "$WORK/pack"
python3 - "$WORK/pack" "$FILES" <<'PY'
import os, sys
top, files = sys.argv[1], int(sys.argv[2])
for folder in range(100):
    path = os.path.join(top, "d%03d" % folder)
    os.mkdir(path)
    for number in range(folder, files, 100):
        with open(os.path.join(path, "f%06d" % number), "wb") as out:
            out.write(b"x" * (number % 3000))
PY
tar cf "$WORK/archive.tar" -C "$WORK/pack" .
rm -rf "$WORK/pack"

AS_USER=()
if [ "$(id -u)" = 0 ]; then
  chown -R nobody "$WORK"
  AS_USER=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
fi
"${AS_USER[@]}" env -u XDG_RUNTIME_DIR HOME="$WORK" TMPDIR="$WORK" \
  ./build/bench/live_bench "$WORK/tree" tar "$WORK/archive.tar"
