#!/usr/bin/env bash
# Times the engine's file digest and sparse copy on one 1 GiB incompressible
# file against `openssl dgst -sha256` and `cp --sparse=always`, and prints
# each ratio engine time / baseline time (below 1: the engine is faster).
# Every figure is the best of three warm runs. Also prints the inventory's
# cost per small file. Needs about 3 GiB free in $TMPDIR (or /tmp).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${HALVORN_BENCH_BUILD:-$root/build-bench}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVORN_BENCH=ON >/dev/null
cmake --build "$build" --target files_bench halvorn-engine >/dev/null
bench="$build/bench/files_bench"
engine="$build/engine/halvorn-engine"

work="$(mktemp -d "${TMPDIR:-/tmp}/halvorn-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
big="$work/big"
head -c 1073741824 /dev/urandom >"$big"
cat "$big" >/dev/null  # warm: every run below reads from the page cache

now() { date +%s.%N; }
# Seconds of one run of a command.
timed() {
  local start end
  start=$(now)
  "$@" >/dev/null
  end=$(now)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f\n", e - s }'
}
best() { sort -g | head -n 1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

engine_sha=$(for _ in 1 2 3; do "$bench" sha "$big"; done | best)
openssl_sha=$(for _ in 1 2 3; do timed openssl dgst -sha256 "$big"; done | best)

# Each copy starts with the previous one removed and the disk idle (sync),
# so that no run pays for the write-back of another.
fresh() { rm -f "$work/copy"; sync; }
copy_engine() { fresh; "$bench" copy "$big" "$work/copy"; }
copy_worker() {
  fresh
  timed "$engine" copy-worker --source "$big" --destination "$work/copy" --progress "$work/progress.json"
}
copy_cp() { fresh; timed cp --sparse=always "$big" "$work/copy"; }
cp_synced() { cp --sparse=always "$big" "$work/copy" && sync --data "$work/copy"; }
copy_cp_synced() { fresh; timed cp_synced; }
engine_copy=$(for _ in 1 2 3; do copy_engine; done | best)
worker_copy=$(for _ in 1 2 3; do copy_worker; done | best)
cp_copy=$(for _ in 1 2 3; do copy_cp; done | best)
cp_synced_copy=$(for _ in 1 2 3; do copy_cp_synced; done | best)
cmp -s "$big" "$work/copy" || { echo "files.sh: the copy differs from its source" >&2; exit 1; }
rm -f "$work/copy"

# Inventory: 20,000 files of 100 bytes in 100 folders.
mkdir "$work/tree"
for d in $(seq 1 100); do
  mkdir "$work/tree/$d"
  (cd "$work/tree/$d" && for f in $(seq 1 200); do head -c 100 "$big" >"$f"; done)
done
inventory=$(for _ in 1 2 3; do "$bench" inventory "$work/tree"; done | sort -g | head -n 1)
inventory_seconds=${inventory%% *}
inventory_entries=${inventory##* }

gib() { awk -v s="$1" 'BEGIN { printf "%.2f GiB/s", 1 / s }'; }
echo "file digest, 1 GiB: engine ${engine_sha}s ($(gib "$engine_sha")), openssl dgst -sha256 ${openssl_sha}s: ratio $(ratio "$engine_sha" "$openssl_sha")"
echo "sparse copy, 1 GiB, fsynced: engine ${engine_copy}s ($(gib "$engine_copy")), cp --sparse=always ${cp_copy}s: ratio $(ratio "$engine_copy" "$cp_copy")"
echo "  halvorn-engine copy-worker (process and progress file included) ${worker_copy}s: ratio $(ratio "$worker_copy" "$cp_copy")"
echo "  against cp --sparse=always + sync --data ${cp_synced_copy}s: ratio $(ratio "$engine_copy" "$cp_synced_copy")"
awk -v s="$inventory_seconds" -v n="$inventory_entries" \
  'BEGIN { printf "inventory: %d entries in %.3fs, %.1f us per entry\n", n, s, s * 1e6 / n }'
