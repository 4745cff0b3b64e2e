#!/usr/bin/env bash
# Every script in scripts/ answers --help with what it does and its usage,
# and refuses an option it does not know with status 2 and its usage, both
# at once, before it installs, builds or runs anything.
#
#   usage_test.sh
set -uo pipefail
scripts="$(cd "$(dirname "$0")/.." && pwd)"
failed=0
fail() { echo "usage_test: $*" >&2; failed=1; }
for script in "$scripts"/*; do
  [ -f "$script" ] && [ -x "$script" ] || continue
  name="scripts/$(basename "$script")"
  help="$(timeout 20 "$script" --help 2>&1)"
  status=$?
  [ "$status" -eq 0 ] || fail "$name --help ended with status $status"
  grep -q "^ *$name" <<<"$help" || fail "$name --help shows no usage line"
  refusal="$(timeout 20 "$script" --no-such-option 2>&1 >/dev/null)"
  status=$?
  [ "$status" -eq 2 ] || fail "$name --no-such-option ended with status $status"
  grep -q "unknown option: --no-such-option" <<<"$refusal" || fail "$name does not name the unknown option"
  grep -q "^ *$name" <<<"$refusal" || fail "$name shows no usage line when it refuses an option"
done
exit "$failed"
