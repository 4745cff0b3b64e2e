#!/usr/bin/env bash
# Takes the engine's road of the README ("Using the engine") twice, with the
# engine of the build: every command but the installing and building ones,
# with /tmp/halvorn-try moved into a temporary folder and HOME in it too.
# Fails when a command fails, either time, or when the road wrote into the
# default state folder (anything there but the global lock).
#
#   readme_test.sh ENGINE_FOLDER
set -euo pipefail
engine_folder="$1"
readme="$(cd "$(dirname "$0")/../.." && pwd)/README.md"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "readme_test: $*" >&2; exit 1; }

# The indented block from its "scripts/install-deps" line to its last "mv".
road="$(sed -n '/^## Using the engine/,/^## /p' "$readme" |
  sed -n '/^    scripts\/install-deps/,/^    mv /p' | sed 's/^    //')"
[ -n "$road" ] || fail "no engine road found in the README"
road="$(grep -v '^scripts/' <<<"$road" |
  sed -e "s|^export PATH=.*|export PATH='$engine_folder':\"\$PATH\"|" -e "s|/tmp/halvorn-try|$tmp/try|g")"
grep -q "$tmp/try" <<<"$road" || fail "the road does not use /tmp/halvorn-try"

export HOME="$tmp/home"
unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME
mkdir -p "$HOME"
for time in first second; do
  bash -euo pipefail -c "$road" >"$tmp/$time.log" 2>&1 || { cat "$tmp/$time.log" >&2; fail "the $time road failed"; }
done
default="$HOME/.local/share/Halvorn Backup"
if [ -d "$default" ]; then
  written="$(cd "$default" && find . -mindepth 1 ! -name 'lock' ! -name '*.lock' | head)"
  [ -z "$written" ] || fail "the road wrote into the default state folder: $written"
fi
