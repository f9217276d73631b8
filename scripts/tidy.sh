#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy at the root) over every source file of the default build, or over
# the files named on the command line, and fails on any finding.
# Usage: scripts/tidy.sh [file...]     Environment: TIDY_JOBS (default: nproc), CLANG_TIDY.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
tidy=${CLANG_TIDY:-$(command -v clang-tidy-15 || command -v clang-tidy || true)}
if [[ -z "$tidy" ]]; then
  echo "tidy: clang-tidy-15 is missing: run scripts/setup.sh (it installs scripts/packages.txt)" >&2
  exit 2
fi
# The compile commands come from the default build (CMAKE_EXPORT_COMPILE_COMMANDS is on).
[[ -f build/default/compile_commands.json ]] || cmake --preset default >/dev/null

if (($#)); then
  files=()
  for f in "$@"; do
    case "$f" in *.cpp) files+=("$(realpath "$f")") ;; esac
  done
  # A header is checked through the files that include it.
  ((${#files[@]})) || { echo "tidy: no .cpp files named"; exit 0; }
else
  mapfile -t files < <(python3 -c '
import json, sys
root = sys.argv[1] + "/"
for entry in json.load(open(sys.argv[1] + "/build/default/compile_commands.json")):
    f = entry["file"]
    if f.startswith(root) and not f.startswith(root + "build/"):
        print(f)' "$root" | sort -u)
fi

# Only our own headers, and only those of this checkout (worktrees sit side by side).
filter="^$root/(platform|services|gameplay|economy|monetization|shell|app|server|tools|tests)/"
out=$(mktemp)
trap 'rm -f "$out"' EXIT
printf '%s\n' "${files[@]}" |
  xargs -P "${TIDY_JOBS:-$(nproc)}" -n 4 "$tidy" -p build/default --quiet --header-filter="$filter" \
    2>/dev/null >"$out" || true
# A header included by several files is reported once per file: keep one copy of each finding.
findings=$(grep -E '^/.*:[0-9]+:[0-9]+: (warning|error):' "$out" | sort -u || true)
if [[ -n "$findings" ]]; then
  # Show every finding with its context lines, once.
  awk '/^\/.*:[0-9]+:[0-9]+: (warning|error):/ { show = !seen[$0]++ } show' "$out"
  echo "tidy: $(wc -l <<<"$findings") finding(s) in ${#files[@]} file(s)" >&2
  exit 1
fi
echo "tidy: no findings in ${#files[@]} file(s)"
