#!/usr/bin/env bash
# Fails when a line that a change adds or alters in a C or C++ file is not
# formatted as .clang-format says (clang-format 14); the lines a change does
# not touch are left as they are. Prints what clang-format would make of them.
#
# Usage: scripts/format-check.sh [BASE]
# The change is everything between BASE's merge base with HEAD and the working
# tree, uncommitted edits included. Without BASE: the commits of this branch
# since it left main (main, else origin/main); on main itself, or where the
# branch has none of its own, the last commit. Environment: ORVIK_FORMAT_BASE
# instead of BASE.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
base_ref=${1:-${ORVIK_FORMAT_BASE:-}}

if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "format-check: not a git checkout, no change to check"
  exit 0
fi
format=$(command -v clang-format-14 || command -v clang-format || true)
format_diff=$(command -v clang-format-diff-14 || command -v clang-format-diff || true)
if [[ -z $format || -z $format_diff ]]; then
  echo "format-check: clang-format 14 is missing (scripts/setup.sh test installs it)" >&2
  exit 1
fi

if [[ -n $base_ref ]]; then
  base=$(git merge-base "$base_ref" HEAD)
else
  base=
  for ref in main origin/main; do
    if git rev-parse -q --verify "$ref^{commit}" >/dev/null; then
      base=$(git merge-base "$ref" HEAD)
      break
    fi
  done
  if [[ -z $base || $base == $(git rev-parse HEAD) ]]; then
    if ! base=$(git rev-parse -q --verify 'HEAD~1^{commit}'); then
      echo "format-check: HEAD has no parent here (a shallow clone?), no change to check"
      exit 0
    fi
  fi
fi

sources=('*.c' '*.cpp' '*.h' '*.hpp')
report=$(git diff -U0 --no-color --no-ext-diff "$base" -- "${sources[@]}" |
  "$format_diff" -p1 -binary "$format" -style file -iregex '.*\.(c|cpp|h|hpp)')
if [[ -n $report ]]; then
  printf '%s\n' "$report"
  short=$(git rev-parse --short "$base")
  echo "format-check: the lines above, changed since $short, are not formatted as .clang-format says;" \
    "this formats them: git diff -U0 $short -- ${sources[*]@Q} | clang-format-diff-14 -p1 -i" >&2
  exit 1
fi
echo "format-check: the lines changed since $(git rev-parse --short "$base") are formatted"
