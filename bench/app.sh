#!/usr/bin/env bash
# What the desktop app costs, against an empty Qt Quick window of the same
# size (bench/empty_window.cpp) run the same way, on a simulated drive under
# Xvfb (started here when no display is set):
#   - start-up: launch to the first frame shown (median of 7), through the
#     halvorn_first_frame plugin (bench/first_frame_plugin.cpp), which notes
#     the first frame and ends the program;
#   - one refresh with 5,000 history records and a 64 KiB event log
#     (bench/app_refresh_bench.cpp, offscreen);
#   - idle CPU over a minute on a ready state folder, the once-a-second
#     refresh running (the app, its children and the baseline side by side);
#   - the CPU of the app while it follows that backup with the Overview
#     shown (its progress card and spinner drawn), beside the idle baseline's,
#     over the part of the run that the script sees running (it fails when
#     that is shorter than 5 s);
#   - peak memory (VmHWM) of the app while it follows a backup of 300,000
#     small files, against the idle baseline's.
# Prints each figure with its ratio, app / baseline. Needs about 3 GiB free in
# /tmp and runs about 4 minutes. With `start` or `idle` it measures only the
# start-up or only the idle CPU.
#
#   bench/app.sh [start|idle]
set -euo pipefail
only="${1:-}"
case "$only" in
  "" | start | idle) ;;
  *) echo "usage: bench/app.sh [start|idle]" >&2; exit 2 ;;
esac
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
build="${HALVORN_BENCH_BUILD:-$root/build-bench}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVORN_BENCH=ON >/dev/null
cmake --build "$build" --target app_refresh_bench empty_window bench_data halvorn-backup-sim \
  halvorn_app_resources halvorn_first_frame >/dev/null
app="$build/app/simulated/halvorn-backup-sim"
engine="$build/app/simulated/Resources/halvorn-engine"
baseline="$build/bench/empty_window"
plugins="$build/bench/plugins"

work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
export HALVORN_SIMULATED_VOLUMES="$work/volumes.json"
export QT_QUICK_CONTROLS_STYLE=Basic
uuid="0D1A5C2E-7B44-4F1E-9C3A-2B8E6F1D9A01"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$work/drive" "$work/Documents"
cat >"$HALVORN_SIMULATED_VOLUMES" <<JSON
{"volumes": [{"uuid": "$uuid", "name": "Backup A", "mount": "$work/drive", "device": "disk4s1",
              "internal": false, "encrypted": true, "writable": true}]}
JSON

# A ready state folder: a trusted drive, a folder source, one backup made.
ready="$work/ready"
echo "Dear Ada" >"$work/Documents/letter.txt"
"$engine" trust --uuid "$uuid" --name "Backup A" --state "$ready" >/dev/null
"$engine" add-source --name Documents --type folder --path "$work/Documents" --state "$ready" >/dev/null
"$engine" run --state "$ready"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Milliseconds from launch to the first frame, one run.
first_frame() {
  local out="$work/frame" status=0
  rm -f "$out"
  HALVORN_FIRST_FRAME_FILE="$out" HALVORN_FIRST_FRAME_T0="$(date +%s%N)" QT_PLUGIN_PATH="$plugins" \
    QT_QPA_GENERIC_PLUGINS=halvorn_first_frame timeout 60 "$@" >/dev/null 2>&1 || status=$?
  [ -s "$out" ] || { echo "no first frame from $1 (status $status)" >&2; exit 1; }
  cat "$out"
}

if [ "$only" != idle ]; then
  first_frame "$baseline" >/dev/null  # once each to warm the caches
  first_frame "$app" --state "$ready" >/dev/null
  for _ in 1 2 3 4 5 6 7; do first_frame "$baseline"; done | median >"$work/start-base"
  for _ in 1 2 3 4 5 6 7; do first_frame "$app" --state "$ready"; done | median >"$work/start-app"
  start_base="$(cat "$work/start-base")"
  start_app="$(cat "$work/start-app")"
  echo "start-up to the first frame (median of 7): app ${start_app} ms, empty window ${start_base} ms, ratio $(ratio "$start_app" "$start_base") (target 1.3)"
  [ "$only" = start ] && exit 0

  QT_QPA_PLATFORM=offscreen "$build/bench/app_refresh_bench"
  echo "  (target: below 5 ms)"
fi

# CPU seconds of a process and of the children it has waited for.
cpu_ticks() { awk '{ print $14 + $15 + $16 + $17 }' "/proc/$1/stat"; }
# Percent of one core from two cpu_ticks readings $2 seconds apart.
cpu_percent() { awk -v d="$1" -v s="$2" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.2f", 100 * d / hz / s }'; }
peak_kb() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status"; }

"$app" --state "$ready" >/dev/null 2>&1 & app_pid=$!; pids+=("$app_pid")
"$baseline" >/dev/null 2>&1 & base_pid=$!; pids+=("$base_pid")
sleep 10  # let both settle: the app's start-up queries end
app_t0="$(cpu_ticks "$app_pid")"; base_t0="$(cpu_ticks "$base_pid")"
sleep 60
app_t1="$(cpu_ticks "$app_pid")"; base_t1="$(cpu_ticks "$base_pid")"
app_cpu="$(cpu_percent "$((app_t1 - app_t0))" 60)"
base_cpu="$(cpu_percent "$((base_t1 - base_t0))" 60)"
echo "idle CPU over 60 s: app ${app_cpu}% of one core, empty window ${base_cpu}% (target: below 1%)"
base_peak="$(peak_kb "$base_pid")"
idle_peak="$(peak_kb "$app_pid")"
kill "$app_pid"; wait "$app_pid" 2>/dev/null || true
[ "$only" = idle ] && exit 0

# Peak memory while the app follows a backup of 300,000 files (long enough to
# measure its CPU over many refreshes), started by the engine beside it as
# another app window's run would be.
big="$work/big"
"$build/bench/bench_data" tree "$work/Files" 300000
"$engine" trust --uuid "$uuid" --name "Backup A" --state "$big" >/dev/null
"$engine" add-source --name Files --type folder --path "$work/Files" --state "$big" >/dev/null
"$app" --state "$big" >/dev/null 2>&1 & app_pid=$!; pids+=("$app_pid")
sleep 5
run_start="$(date +%s)"
"$engine" run --state "$big" & run_pid=$!; pids+=("$run_pid")
# The app opens on the Overview and shows the run's progress there. Its CPU
# is measured from the second refresh after the run's record says "running"
# (the app reads it every second) to the last reading, half a second apart,
# that still finds the record running: the whole run but its start and end,
# however long the engine takes (at least 5 s, or the figure is refused).
until grep -qs '"running"' "$big/status.json"; do
  kill -0 "$run_pid" 2>/dev/null || { echo "the backup ended before it was followed" >&2; exit 1; }
  sleep 0.2
done
sleep 2
now_ms() { echo $(($(date +%s%N) / 1000000)); }
app_t0="$(cpu_ticks "$app_pid")"; base_t0="$(cpu_ticks "$base_pid")"; start_ms="$(now_ms)"
app_t1="$app_t0"; base_t1="$base_t0"; end_ms="$start_ms"
while sleep 0.5; do
  app_now="$(cpu_ticks "$app_pid")"; base_now="$(cpu_ticks "$base_pid")"; now="$(now_ms)"
  kill -0 "$run_pid" 2>/dev/null && grep -qs '"running"' "$big/status.json" || break
  app_t1="$app_now"; base_t1="$base_now"; end_ms="$now"
done
window="$(awk -v ms="$((end_ms - start_ms))" 'BEGIN { printf "%.1f", ms / 1000 }')"
if [ "$((end_ms - start_ms))" -ge 5000 ]; then
  echo "CPU while following a backup, Overview shown, over ${window} s: app $(cpu_percent "$((app_t1 - app_t0))" "$window")% of one core," \
    "empty window $(cpu_percent "$((base_t1 - base_t0))" "$window")% (target: below 5%)"
else
  echo "CPU while following a backup: not measured, the backup was followed for only ${window} s" >&2
  following_failed=1
fi
wait "$run_pid"
sleep 3  # the app sees the run end on its next refreshes
app_peak="$(peak_kb "$app_pid")"
echo "peak memory following a 300,000-file backup ($(($(date +%s) - run_start)) s): app $((app_peak / 1024)) MB," \
  "empty window $((base_peak / 1024)) MB, ratio $(ratio "$app_peak" "$base_peak") (target 1.4);" \
  "the app idle on a ready state folder: $((idle_peak / 1024)) MB"
[ -z "${following_failed:-}" ]
