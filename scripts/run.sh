#!/usr/bin/env bash
# Builds the game and starts it. Extra arguments go to the game (see `ringfall --help`).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" default
cd "$root"
cmake --build --preset default -j "$(nproc)" --target ringfall
exec "build/default/app/ringfall" "$@"
