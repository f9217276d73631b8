#!/usr/bin/env bash
# Installs the Debian packages the project needs (only those missing) and configures a preset.
# Usage: scripts/setup.sh [preset]   (preset: default | asan | tsan; default is "default")
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
preset=${1:-default}

missing=()
while read -r pkg; do
  [[ -z "$pkg" || "$pkg" == \#* ]] && continue
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done < "$root/scripts/packages.txt"

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo=""
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The console's browser tests: Node.js and npm (Debian's, unless the machine has them already)
# and puppeteer-core from the lock file, which drives the Debian chromium above.
if ! command -v npm >/dev/null; then
  sudo=""
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends nodejs npm
fi
console_tests="$root/tests/console"
if [[ ! -d "$console_tests/node_modules" || "$console_tests/package-lock.json" -nt "$console_tests/node_modules" ]]; then
  (cd "$console_tests" && npm ci --no-audit --no-fund --loglevel=error && touch node_modules)
fi

cd "$root"
if [[ ! -f "build/$preset/build.ninja" ]]; then
  cmake --preset "$preset" >/dev/null
fi
