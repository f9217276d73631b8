#pragma once
// The game's sound effects and jingles, one recipe each.

#include <vector>

#include "tools/soundsynth/SoundFile.h"

namespace SoundSynth {

std::vector<Sound> RenderEffects();

}  // namespace SoundSynth
