#include "platform/runtime/Random.h"

#include <random>

namespace Engine::Random {
namespace {
std::uint64_t currentSeed = 20261222;
std::mt19937_64 generator(currentSeed);
}  // namespace

void InitState(std::uint64_t seed) {
  currentSeed = seed;
  generator.seed(seed);
}

std::uint64_t Seed() { return currentSeed; }

int Range(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  // Our own mapping rather than std::uniform_int_distribution, whose output differs between
  // standard libraries: replays must give the same draws everywhere.
  std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) - minInclusive);
  std::uint64_t limit = UINT64_MAX - UINT64_MAX % span;
  std::uint64_t draw;
  do draw = generator(); while (draw >= limit);
  return static_cast<int>(minInclusive + static_cast<std::int64_t>(draw % span));
}

float Range(float minInclusive, float maxInclusive) {
  return minInclusive + (maxInclusive - minInclusive) * Value();
}

float Value() {
  // 24 random bits over 2^24 - 1 so both ends are reachable.
  return static_cast<float>(generator() >> 40) / static_cast<float>((1u << 24) - 1);
}

}  // namespace Engine::Random
