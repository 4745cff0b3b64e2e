#!/usr/bin/env bash
# Times whole engine runs of halvorn-engine-sim on a simulated drive and
# prints each against two baselines measured in the same run:
#   passes  the passes over the data that the engine's design requires
#           (every digest, copy, inventory, fsync, cache drop, Git and tar
#           command and sync of the run), done with standard tools: openssl
#           dgst -sha256, cp --sparse=always, cp -a, find, sync, vmtouch -e,
#           git and tar;
#   restic  restic backup of the same source to a local repository (the
#           restore test against restic restore --verify).
# Ratios are engine time / baseline time (below 1: the engine is faster).
# Data sets: a 1 GiB incompressible disk image, a 1 GiB sparse disk image, a
# folder of 100,000 small files in 100 nested folders, a real tree (copies of
# /usr/share and /usr/include), and ten Git mirrors. Each data set has its
# own drive and runs a first backup, an unchanged backup and a restore test
# ("audit"); the two folders also a backup after 1% of their files changed.
# Each run's time is given with its clean-up (the process from start to
# exit) and without it (from the start to the last write of "status.json",
# which holds the run's outcome). An unchanged image is also put against one
# openssl dgst -sha256 of it taken right after. Then: the inventory's cost per file,
# SHA-256 throughput against openssl speed, and "points" and "plan-prune" on
# a generated library of 25 and then 50 points of 10,000 files each.
#
# The page cache is warm (it cannot be dropped in a container): sources are
# read from memory, while every read that the engine makes from the drive or
# of a copy it has just written comes from the device, because the engine
# makes those files durable (fsync, or one syncfs for a tree) and drops their
# pages first; the baseline does the same. The engine reads and hashes on as
# many threads as HALVORN_THREADS says (default: the cores, at most 8), and
# every case runs at 1 thread and at the default; restic uses every core it
# is given (run the script under taskset to give both fewer).
# Needs about 18 GiB free in $TMPDIR (or /tmp) and many minutes.
# HALVORN_BENCH_SMALL=1 runs the same on data sets a sixteenth of the size
# and a real tree of /usr/include alone (a quick check, or for profiling).
# HALVORN_BENCH_FILES=N gives the folder N files in place of 100,000, and
# HALVORN_BENCH_SETS="folder tree" runs only the data sets named (of image,
# sparse, folder, tree, git; the rest of the report needs image and folder).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${HALVORN_BENCH_BUILD:-$root/build-bench}"

# Tools of the benchmark only (CI never runs it): restic, vmtouch, GNU time.
missing=()
command -v restic >/dev/null || missing+=(restic)
command -v vmtouch >/dev/null || missing+=(vmtouch)
[ -x /usr/bin/time ] || missing+=(time)
if ((${#missing[@]})); then
  sudo=()
  [ "$(id -u)" = 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get install -y "${missing[@]}" >/dev/null ||
    { "${sudo[@]}" apt-get update >/dev/null && "${sudo[@]}" apt-get install -y "${missing[@]}" >/dev/null; }
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVORN_BENCH=ON >/dev/null
cmake --build "$build" --target files_bench bench_data halvorn-engine-sim >/dev/null
sim="$build/engine/halvorn-engine-sim"
files_bench="$build/bench/files_bench"
bench_data="$build/bench/bench_data"

work="$(mktemp -d "${TMPDIR:-/tmp}/halvorn-engine-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
export RESTIC_PASSWORD="halvorn-bench-only"  # the temporary repositories' password
export RESTIC_CACHE_DIR="$work/restic-cache"
export GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1
export GIT_AUTHOR_NAME=Bench GIT_AUTHOR_EMAIL=bench@example.invalid
export GIT_COMMITTER_NAME=Bench GIT_COMMITTER_EMAIL=bench@example.invalid

image_bytes=1073741824 tree_files=100000 point_files=10000 real_tree=(/usr/share /usr/include)
if [ -n "${HALVORN_BENCH_SMALL:-}" ]; then
  image_bytes=67108864 tree_files=6250 point_files=625 real_tree=(/usr/include)
fi
tree_files="${HALVORN_BENCH_FILES:-$tree_files}"
sets=(${HALVORN_BENCH_SETS:-image sparse folder tree git})
wanted() { [[ " ${sets[*]} " == *" $1 "* ]]; }

now() { date +%s.%N; }
seconds() { awk -v s="$1" -v e="$2" 'BEGIN { printf "%.3f", e - s }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.0f", k / 1024 }'; }

# Runs a command under GNU time; sets started (its start, seconds since
# 1970), took (seconds) and peak (KiB: the largest resident set of the
# command or of any child it waited for).
measured() {
  local start end
  sync
  start=$(now)
  started=$start
  /usr/bin/time -v -o "$work/time.txt" "$@" >"$work/out.txt" 2>&1 ||
    { cat "$work/out.txt" >&2; echo "engine.sh: failed: $*" >&2; exit 1; }
  end=$(now)
  took=$(seconds "$start" "$end")
  peak=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")
}
# Runs a shell function; sets took.
timed() {
  local start end
  sync
  start=$(now)
  "$@" >/dev/null
  end=$(now)
  took=$(seconds "$start" "$end")
}

# --- Data sets ---------------------------------------------------------------
src="$work/src"
mkdir -p "$src/image" "$src/sparse" "$src/folder" "$src/tree" "$src/git/origins" "$src/git/Repos"
if wanted image || wanted sparse || wanted folder; then
  head -c "$image_bytes" /dev/urandom >"$src/image/Vault.img"
fi
if wanted sparse; then
  truncate -s "$image_bytes" "$src/sparse/Sparse.img"
  for i in $(seq 0 15); do  # 1/64 of the image holds data, in 16 runs
    head -c $((image_bytes / 1024)) "$src/image/Vault.img" |
      dd of="$src/sparse/Sparse.img" bs=$((image_bytes / 1024)) seek=$((i * 64)) conv=notrunc status=none
  done
fi
if wanted folder; then "$bench_data" tree "$src/folder/Docs" "$tree_files"; fi
if wanted tree; then cp -a "${real_tree[@]}" "$src/tree/"; fi
if wanted git; then
  for i in $(seq -w 0 9); do
    origin="$src/git/origins/r$i.git" workdir="$src/git/work$i"
    git init -q --bare --initial-branch=main "$origin"
    git init -q --initial-branch=main "$workdir"
    for c in 1 2 3; do
      head -c 20000 /dev/urandom | base64 >"$workdir/file$c.txt"
      git -C "$workdir" add -A && git -C "$workdir" commit -q -m "change $c"
    done
    git -C "$workdir" push -q "$origin" main
    git clone -q --mirror "$origin" "$src/git/Repos/r$i.git"
  done
fi
cat "$src/image/Vault.img" "$src/sparse/Sparse.img" >/dev/null 2>&1 || true  # warm

# --- Engine runs ----------------------------------------------------------------
engine_threads=  # HALVORN_THREADS of the engine runs; empty: the default
# One drive, state folder and home per data set.
setup_drive() {  # name
  local d="$work/$1"
  mkdir -p "$d/home" "$d/drive"
  cat >"$d/volumes.json" <<EOF
{"volumes": [{"uuid": "0D1A5C2E-7B44-4F1E-9C3A-2B8E6F1D9A01", "name": "Bench",
  "mount": "$d/drive", "device": "disk4s1", "internal": false,
  "encrypted": true, "writable": true}]}
EOF
  engine "$1" trust --uuid 0D1A5C2E-7B44-4F1E-9C3A-2B8E6F1D9A01 --name Bench >/dev/null
}
# The command line of an engine action on a data set's drive, in argv.
engine_argv() {  # name action options...
  local d="$work/$1"
  shift
  argv=(env HOME="$d/home" HALVORN_SIMULATED_VOLUMES="$d/volumes.json" HALVORN_THREADS="$engine_threads"
    "$sim" "$@" --state "$d/state" --config "$d/config.json")
}
engine() { engine_argv "$@"; "${argv[@]}"; }
# The seconds of the last measured run on a data set's drive without its
# clean-up: from its start to the last write of its "status.json" (which
# holds the outcome; what comes after it is clean-up), at most its time.
without_cleanup() {  # name
  awk -v s="$started" -v e="$(stat -c %.9Y "$work/$1/state/status.json")" -v t="$took" \
    'BEGIN { d = e - s; if (d > t) d = t; printf "%.3f", d }'
}
engine_run() {  # name action expected-status
  engine_argv "$1" "$2"
  measured "${argv[@]}"
  local status
  status=$(sed -n 's/^  "status" : "\(.*\)",$/\1/p' "$work/$1/state/status.json")
  if [ "$status" != "$3" ]; then
    echo "engine.sh: $1 $2 ended \"$status\", expected \"$3\"" >&2
    tail -n 5 "$work/$1/state/logs/"*.jsonl >&2
    exit 1
  fi
}

# --- Baselines: the same passes with standard tools ---------------------------
# Each data set's baseline keeps its own staged copies and "drive" copies,
# and removes what the engine removes with its staging folder at the end.
# Before the engine reads back what it wrote, or what lies on the drive, the
# data must be durable and its cached pages dropped: one fsync for a file,
# one syncfs for a tree (sync -f), then the pages dropped (vmtouch -e).
drop_file() { sync -- "$1"; vmtouch -qe "$1"; }
drop_tree() { sync -f "$1"; vmtouch -qe "$1"; }
hash() { openssl dgst -sha256 "$1"; }
copy() { cp --sparse=always "$1" "$2"; drop_file "$2"; }
inventory() {
  find "$1" -printf '%m %y %s %l\n'
  find "$1" -type f -print0 | xargs -0 -r openssl dgst -sha256
}
# What the space check reads at the end of every backup: the library walk.
library_walk() { du -s "$1"; }
flush_twice() { sync; sync; }

image_first() {  # source base
  rm -rf "$2" && mkdir -p "$2/stage" "$2/drive"
  local s="$2/stage/copy" d="$2/drive/copy"
  hash "$1"; copy "$1" "$s"; hash "$1"; hash "$s"
  copy "$s" "$d"; drop_file "$d"; hash "$d"; flush_twice; library_walk "$2/drive"
  rm -rf "$2/stage"
}
image_unchanged() {
  hash "$1"; drop_file "$2/drive/copy"; hash "$2/drive/copy"; hash "$1"; library_walk "$2/drive"
}
image_audit() {
  mkdir -p "$2/restored"
  drop_file "$2/drive/copy"; hash "$2/drive/copy"
  copy "$2/drive/copy" "$2/restored/copy"; hash "$2/restored/copy"
}
folder_first() {
  rm -rf "$2" && mkdir -p "$2/drive"
  folder_changed "$1" "$2"
}
# A changed folder is staged and published whole, as a first one; the older
# copy stays on the drive.
folder_changed() {
  mkdir -p "$2/stage"
  [ ! -e "$2/drive/copy" ] || mv "$2/drive/copy" "$2/drive/older.$(now)"
  inventory "$1"; cp -a "$1" "$2/stage/copy"; inventory "$2/stage/copy"; inventory "$1"
  cp -a "$2/stage/copy" "$2/drive/copy"; drop_tree "$2/drive/copy"; inventory "$2/drive/copy"
  flush_twice; library_walk "$2/drive"
  rm -rf "$2/stage"
}
# Appends a line to every hundredth file of a tree.
change_one_percent() {  # folder
  find "$1" -type f -print0 | awk 'BEGIN { RS = ORS = "\0" } NR % 100 == 1' |
    xargs -0 -r sh -c 'for f; do printf "changed\n" >>"$f"; done' sh
}
folder_unchanged() {
  inventory "$1"; drop_tree "$2/drive/copy"; inventory "$2/drive/copy"; library_walk "$2/drive"
}
folder_audit() {
  drop_tree "$2/drive/copy"; inventory "$2/drive/copy"
  cp -a "$2/drive/copy" "$2/restored"; inventory "$2/restored"
  rm -rf "$2/restored"
}
# The Git commands of a run, as the engine's runner gives them.
g() { /usr/bin/git -c gc.auto=0 -c maintenance.auto=false "$@"; }
git_mirrors() {  # source mirrors-folder
  local repo url
  mkdir -p "$2"
  for repo in $(cd "$1" && ls -d -- *.git); do
    url=$(g -C "$1/$repo" remote get-url origin)
    g clone -q --mirror --no-hardlinks -- "$1/$repo" "$2/$repo"
    g -C "$2/$repo" remote set-url -- origin "$url"
    g -C "$2/$repo" fetch -q --prune origin
    g -C "$2/$repo" for-each-ref --format='%(refname) %(objectname)'
    g -C "$2/$repo" rev-parse --verify HEAD
  done
}
git_test() {  # archive target
  local repo
  mkdir -p "$2"
  LC_ALL=C tar --quoting-style=c --numeric-owner --absolute-names -tvzf "$1"
  tar -xzf "$1" -C "$2"
  for repo in $(cd "$2" && ls -d -- *.git); do
    g -C "$2/$repo" fsck --full
    g -C "$2/$repo" for-each-ref --format='%(refname) %(objectname)'
    g -C "$2/$repo" rev-parse --verify HEAD
  done
}
git_first() {
  rm -rf "$2" && mkdir -p "$2/stage" "$2/drive"
  git_mirrors "$1" "$2/stage/Mirrors"
  tar --sort=name --format=posix \
    --pax-option=exthdr.name=%d/PaxHeaders/%f,delete=atime,delete=ctime \
    --owner=0 --group=0 --numeric-owner --mtime=@0 \
    -czf "$2/stage/Code.tar.gz" -C "$2/stage/Mirrors" -- $(cd "$1" && ls -d -- *.git)
  git_test "$2/stage/Code.tar.gz" "$2/stage/Restore"
  hash "$2/stage/Code.tar.gz"
  copy "$2/stage/Code.tar.gz" "$2/drive/copy"; drop_file "$2/drive/copy"; hash "$2/drive/copy"
  flush_twice; library_walk "$2/drive"
  rm -rf "$2/stage"
}
git_unchanged() {
  git_mirrors "$1" "$2/stage/Mirrors"
  drop_file "$2/drive/copy"; hash "$2/drive/copy"; library_walk "$2/drive"
  rm -rf "$2/stage"
}
git_audit() {
  drop_file "$2/drive/copy"; hash "$2/drive/copy"
  git_test "$2/drive/copy" "$2/restored"
  rm -rf "$2/restored"
}

# --- Measure --------------------------------------------------------------------
declare -A source_of=(
  [image]="$src/image/Vault.img" [sparse]="$src/sparse/Sparse.img"
  [folder]="$src/folder/Docs" [tree]="$src/tree" [git]="$src/git/Repos")
declare -A type_of=([image]=image [sparse]=image [folder]=folder [tree]=folder [git]=git)
declare -A baseline_of=([image]=image [sparse]=image [folder]=folder [tree]=folder [git]=git)
declare -A runs_of=([image]="first unchanged audit" [sparse]="first unchanged audit"
  [folder]="first unchanged changed audit" [tree]="first unchanged changed audit"
  [git]="first unchanged audit")
declare -A expected=([first]=completed [unchanged]=unchanged [changed]=completed [audit]=verified)
declare -A total_one total_engine total_bare total_passes total_restic
image_lines=()
threads=$(nproc)
((threads > 8)) && threads=8
row='%-7s %-10s %9s %9s %9s %9s %6s %9s %6s %6s %7s %8s %8s %8s\n'
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "halvorn-engine-sim on a simulated drive, $(nproc) cores, warm page cache (reads from the drive and"
echo "read-backs of new copies drop their cached pages first, in the engine and in the baseline alike)."
echo "engine s at 1 thread (HALVORN_THREADS=1) and at the default ($threads threads), each on a drive of its own;"
echo "ratios of the default: engine s / passes s (the same passes with standard tools), engine s / restic s;"
echo "1/restic: the engine at 1 thread / restic s. engine s is the run with its clean-up (start to exit);"
echo "bare s the same run without it (start to the last write of status.json, which holds the outcome);"
echo "bare/rest: bare s / restic s."
printf "$row" "data" "run" "1 thr s" "engine s" "bare s" "passes s" "ratio" "restic s" "ratio" "1/rest" \
  "bare/rest" "1thr MiB" "eng MiB" "rest MiB"
for ds in "${sets[@]}"; do
  for drive in "$ds" "$ds-1"; do
    setup_drive "$drive"
    engine "$drive" add-source --name "${ds^}" --type "${type_of[$ds]}" --path "${source_of[$ds]}" >/dev/null
  done
  restic --repo "$work/restic/$ds" init -q >/dev/null
  for run in ${runs_of[$ds]}; do
    [ "$run" != changed ] || change_one_percent "${source_of[$ds]}"
    action=run
    [ "$run" = audit ] && action=audit
    engine_threads=1
    engine_run "$ds-1" "$action" "${expected[$run]}"
    one_s=$took one_peak=$peak
    engine_threads=
    engine_run "$ds" "$action" "${expected[$run]}"
    engine_s=$took engine_peak=$peak
    bare_s=$(without_cleanup "$ds")
    if [ "${type_of[$ds]}" = image ] && [ "$run" = unchanged ]; then
      # The bar of an unchanged image: one digest of it, at the same moment.
      timed hash "${source_of[$ds]}"
      image_lines+=("$(printf '%s unchanged: engine %ss (bare %ss), one openssl dgst -sha256 of the image %ss: %s' \
        "$ds" "$engine_s" "$bare_s" "$took" "$(ratio "$engine_s" "$took")")")
    fi
    timed "${baseline_of[$ds]}_$run" "${source_of[$ds]}" "$work/tools/$ds"
    passes_s=$took
    if [ "$run" = audit ]; then
      rm -rf "$work/restic-restore"
      measured restic --repo "$work/restic/$ds" restore latest --target "$work/restic-restore" --verify -q
      rm -rf "$work/restic-restore"
    else
      measured restic --repo "$work/restic/$ds" backup -q "${source_of[$ds]}"
    fi
    restic_s=$took restic_peak=$peak
    printf "$row" "$ds" "$run" "$one_s" "$engine_s" "$bare_s" "$passes_s" \
      "$(ratio "$engine_s" "$passes_s")" "$restic_s" "$(ratio "$engine_s" "$restic_s")" \
      "$(ratio "$one_s" "$restic_s")" "$(ratio "$bare_s" "$restic_s")" \
      "$(mib "$one_peak")" "$(mib "$engine_peak")" "$(mib "$restic_peak")"
    total_one[$run]=$(awk -v a="${total_one[$run]:-0}" -v b="$one_s" 'BEGIN { print a + b }')
    total_engine[$run]=$(awk -v a="${total_engine[$run]:-0}" -v b="$engine_s" 'BEGIN { print a + b }')
    total_bare[$run]=$(awk -v a="${total_bare[$run]:-0}" -v b="$bare_s" 'BEGIN { print a + b }')
    total_passes[$run]=$(awk -v a="${total_passes[$run]:-0}" -v b="$passes_s" 'BEGIN { print a + b }')
    total_restic[$run]=$(awk -v a="${total_restic[$run]:-0}" -v b="$restic_s" 'BEGIN { print a + b }')
  done
  rm -rf "$work/tools/$ds" "$work/$ds/state/Restore Tests" "$work/$ds-1/state/Restore Tests"
done

for run in first unchanged changed audit; do
  # A run that none of the chosen data sets made (only the folders have
  # "changed") has no total.
  [ -n "${total_one[$run]:-}" ] || continue
  printf "$row" "all" "$run" "${total_one[$run]}" "${total_engine[$run]}" "${total_bare[$run]}" \
    "${total_passes[$run]}" "$(ratio "${total_engine[$run]}" "${total_passes[$run]}")" \
    "${total_restic[$run]}" "$(ratio "${total_engine[$run]}" "${total_restic[$run]}")" \
    "$(ratio "${total_one[$run]}" "${total_restic[$run]}")" \
    "$(ratio "${total_bare[$run]}" "${total_restic[$run]}")" "" "" ""
done
echo "MiB: peak resident set (GNU time: the largest of the process and the children it waited for)."
printf '%s\n' "${image_lines[@]}"

if ! wanted image || ! wanted folder; then
  echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
  exit 0
fi
# Inventory cost per file and hashing throughput (best of three, warm).
inventory_best=$(for _ in 1 2 3; do "$files_bench" inventory "$src/folder/Docs"; done | sort -g | head -n 1)
sha_best=$(for _ in 1 2 3; do "$files_bench" sha "$src/image/Vault.img"; done | sort -g | head -n 1)
dgst_best=$(for _ in 1 2 3; do timed hash "$src/image/Vault.img"; echo "$took"; done | sort -g | head -n 1)
openssl_speed=$(taskset -c 0 openssl speed -seconds 3 -bytes 1048576 -evp sha256 2>/dev/null |
  awk '/^sha256/ { v = $NF; sub(/k$/, "", v); print v * 1000 }')

awk -v s="${inventory_best%% *}" -v n="${inventory_best##* }" \
  'BEGIN { printf "inventory: %d entries in %.3fs, %.1f us per entry (warm, best of 3)\n", n, s, s * 1e6 / n }'
awk -v s="$sha_best" -v d="$dgst_best" -v o="$openssl_speed" -v b="$image_bytes" 'BEGIN {
  printf "SHA-256 of the image (warm, best of 3): engine %.2f GB/s, openssl dgst -sha256 %.2f GB/s;\n", b / s / 1e9, b / d / 1e9
  printf "  openssl speed -evp sha256 (1 MiB blocks, one core) %.2f GB/s: the engine runs at %.2f of it\n", o / 1e9, (b / s) / o }'

# "points" and "plan-prune" on a library of 25, then 50 points of 10,000 files.
setup_drive points
library="$work/points/drive/Halvorn Backup"
for upto in 25 50; do
  "$bench_data" library "$library" "$((upto == 25 ? 0 : 25))" "$upto" "$point_files"
  engine_argv points points
  measured "${argv[@]}"
  points_s=$took points_peak=$peak
  grep -q '"ok":true' "$work/out.txt" || { cat "$work/out.txt" >&2; exit 1; }
  engine_argv points plan-prune --keep 5
  measured "${argv[@]}"
  plan_s=$took plan_peak=$peak
  grep -q '"ok":true' "$work/out.txt" || { cat "$work/out.txt" >&2; exit 1; }
  timed library_walk "$library"
  printf '%d points, %d files: points %.3fs (%d MiB), plan-prune %.3fs (%d MiB); du -s of the library %.3fs\n' \
    "$upto" "$(find "$library/Points" -type f | wc -l)" "$points_s" "$(mib "$points_peak")" \
    "$plan_s" "$(mib "$plan_peak")" "$took"
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
