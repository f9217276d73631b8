#pragma once
// Uniform random numbers for gameplay, seedable so tests and replays are reproducible.

#include <cstdint>

namespace Engine::Random {

void InitState(std::uint64_t seed);
std::uint64_t Seed();
// Whole number in [minInclusive, maxExclusive); returns minInclusive when the range is empty.
int Range(int minInclusive, int maxExclusive);
// Real number in [minInclusive, maxInclusive].
float Range(float minInclusive, float maxInclusive);
// Real number in [0, 1].
float Value();

}  // namespace Engine::Random
