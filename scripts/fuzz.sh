#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang-15 (libFuzzer, ASan, UBSan) in build/fuzz
# and runs each from its seed corpus. A crash, leak or sanitizer report fails the run; the
# input that caused it is left in build/fuzz/artifacts/.
#   scripts/fuzz.sh                      # every target for 5 minutes
#   scripts/fuzz.sh --seconds 60 LevelLoaderFuzz
#   scripts/fuzz.sh --runs 20000         # what CI runs: a fixed number of inputs per target
set -euo pipefail
cd "$(dirname "$0")/.."

limit=(-max_total_time=300)
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) limit=(-runs="$2"); shift 2 ;;
    --seconds) limit=(-max_total_time="$2"); shift 2 ;;
    -h|--help) sed -n '2,8p' "$0"; exit 0 ;;
    -*) echo "fuzz.sh: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
if [ ${#targets[@]} -eq 0 ]; then
  targets=(RequestHandlerFuzz PlayFabEnvelopeFuzz LevelLoaderFuzz InputTimelineFuzz CoinOutboxFuzz)
fi

command -v clang++-15 >/dev/null || { echo "fuzz.sh: clang-15 is missing (scripts/setup.sh installs it)" >&2; exit 1; }
cmake -S tests/fuzz -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-15 -DCMAKE_CXX_COMPILER=clang++-15 >/dev/null
cmake --build build/fuzz -j"$(nproc)" --target "${targets[@]}"

mkdir -p build/fuzz/artifacts
for target in "${targets[@]}"; do
  # New inputs go to build/fuzz/work; the committed seeds stay as they are.
  work="build/fuzz/work/$target"
  mkdir -p "$work"
  echo "== $target ${limit[*]}"
  log="build/fuzz/$target.log"
  set +e
  build/fuzz/"$target" "$work" "tests/fuzz/corpus/$target" "${limit[@]}" -max_len=65536 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="build/fuzz/artifacts/$target-" >"$log" 2>&1
  status=$?
  set -e
  grep -E "^(Done|stat::number_of_executed_units|SUMMARY|Test unit written)" "$log" || true
  if [ "$status" -ne 0 ]; then tail -n 60 "$log" >&2; fi
  if [ "$status" -ne 0 ]; then
    echo "fuzz.sh: $target failed (exit $status); see build/fuzz/artifacts/" >&2
    exit 1
  fi
done
