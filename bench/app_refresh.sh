#!/usr/bin/env bash
# Times the app model's once-a-second refresh on a state folder with 5,000
# history records and a 64 KiB event log: later refreshes against the first
# (which reads and decodes every file), while the folder's last change is
# recent (every file is looked at again) and once it has settled (the
# folder's own stamp stands for its files). Prints the ratios, later / first.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${HALVORN_BENCH_BUILD:-$root/build-bench}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVORN_BENCH=ON >/dev/null
cmake --build "$build" --target app_refresh_bench >/dev/null
QT_QPA_PLATFORM=offscreen "$build/bench/app_refresh_bench"
