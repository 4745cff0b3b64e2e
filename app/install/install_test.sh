#!/bin/sh
# Installs the build tree BUILD into a temporary prefix (with a space in its
# path) and checks the layout: the programs in bin/, stripped and without a
# run path, the engine where the installed app looks for it, the desktop
# entry starting the installed app, an icon of each size. Then starts the
# installed app offscreen on a fresh state folder and waits for the engine
# it runs to make that folder.
#
#   install_test.sh BUILD
set -eu
build="$1"
tmp="$(mktemp -d)"
app=""
cleanup() {
  if [ -n "$app" ]; then
    kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
  fi
  # The engines the app started end before the folder goes: one still
  # running would make its state folder there again.
  tries=0
  while pgrep -f -- "$tmp/" >/dev/null && [ "$tries" -lt 600 ]; do
    sleep 0.1
    tries=$((tries + 1))
  done
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "install_test: $*" >&2; exit 1; }

prefix="$tmp/an install"
cmake --install "$build" --prefix "$prefix" >/dev/null

for program in bin/halvorn-backup bin/halvorn-engine share/halvorn-backup/halvorn-engine \
               libexec/halvorn-backup/halvorn-tree-copy; do
  [ -x "$prefix/$program" ] || fail "$program is not installed"
done
# The installed programs carry neither debugging information nor a run path.
for program in bin/halvorn-backup bin/halvorn-engine libexec/halvorn-backup/halvorn-tree-copy; do
  ! readelf -S "$prefix/$program" | grep -q '\.debug_' || fail "$program is not stripped"
  ! readelf -d "$prefix/$program" | grep -Eq '\((RPATH|RUNPATH)\)' || fail "$program has a run path"
done
# The installed engine answers as the engine.
"$prefix/share/halvorn-backup/halvorn-engine" drives --state "$tmp/probe" | grep -q '"drives"' \
  || fail "share/halvorn-backup/halvorn-engine does not answer"

entry="$prefix/share/applications/halvorn-backup.desktop"
[ -f "$entry" ] || fail "no desktop entry"
grep -qx "Exec=\"$prefix/bin/halvorn-backup\"" "$entry" || fail "the desktop entry does not start the installed app"
grep -qx "Icon=halvorn-backup" "$entry" || fail "the desktop entry names no icon"

# Each icon is a PNG as wide and high as its folder says.
for side in 16 24 32 48 64 128 256 512; do
  icon="$prefix/share/icons/hicolor/${side}x${side}/apps/halvorn-backup.png"
  [ -f "$icon" ] || fail "no ${side}x${side} icon"
  header="$(od -An -tx1 -N24 "$icon" | tr -d ' \n')"
  [ "${header%"${header#????????????????}"}" = 89504e470d0a1a0a ] || fail "the ${side}x${side} icon is no PNG"
  [ "$(printf %d "0x$(echo "$header" | cut -c33-40)")" = "$side" ] || fail "the ${side}x${side} icon is not $side wide"
  [ "$(printf %d "0x$(echo "$header" | cut -c41-48)")" = "$side" ] || fail "the ${side}x${side} icon is not $side high"
done

export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_DATA_HOME="$tmp/home/.local/share"
export XDG_CACHE_HOME="$tmp/home/.cache" QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME"
"$prefix/bin/halvorn-backup" --state "$tmp/state" >"$tmp/app.log" 2>&1 &
app=$!
# The app asks its engine for the drives at start; the engine makes the state
# folder. CTest's timeout ends the wait if that never happens.
while [ ! -d "$tmp/state" ]; do
  kill -0 "$app" 2>/dev/null || { cat "$tmp/app.log" >&2; fail "the installed app ended"; }
  sleep 0.1
done
kill -0 "$app" 2>/dev/null || fail "the installed app ended"
