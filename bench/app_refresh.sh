#!/usr/bin/env bash
# Times the app model's once-a-second refresh on a state folder with 5,000
# history records: one refresh after the first, against the first (which
# reads and decodes every file) as baseline, and prints the ratio (later /
# first; far below 1 means the later refreshes read nothing again).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${HALVORN_BENCH_BUILD:-$root/build-bench}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVORN_BENCH=ON >/dev/null
cmake --build "$build" --target app_refresh_bench >/dev/null
QT_QPA_PLATFORM=offscreen "$build/bench/app_refresh_bench"
