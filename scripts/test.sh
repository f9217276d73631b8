#!/usr/bin/env bash
# Builds everything and runs every test. Usage: scripts/test.sh [preset]  (default | asan | tsan)
# The tsan preset builds and runs only the server, HTTP client and backend client tests (its build
# preset names the targets; its test preset leaves out the tests of targets it does not build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
preset=${1:-default}
"$root/scripts/setup.sh" "$preset"
cd "$root"
jobs=$(nproc)
cmake --build --preset "$preset" -j "$jobs"
# No sound card on build machines: tests that listen configure their own wave-file device.
export ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
# Tests never open the system browser (links and the store page are only logged).
export RINGFALL_OPEN_LINKS=${RINGFALL_OPEN_LINKS:-0}
ctest --preset "$preset" -j "$jobs" --no-tests=error
# The operator console in headless chromium (the normal build only: it tests pages, not memory).
if [[ "$preset" == default ]]; then
  RINGFALL_BACKEND_EXE="build/$preset/server/ringfall-backend" node --test tests/console/console.test.mjs
fi
# The checker's build folder is tools/levelcheck/, so the program is tools/levelcheck/levelcheck.
for checker in "build/$preset/tools/levelcheck/levelcheck" "build/$preset/tools/levelcheck"; do
  if [[ -f "$checker" && -x "$checker" ]]; then
    # The difficulty ramp under the checker's human finger too (about 10 s), once: the normal build.
    ramp=()
    [[ "$preset" == default ]] && ramp=(--ramp 40)
    "$checker" content/levels.json --quiet "${ramp[@]}"
    break
  fi
done
