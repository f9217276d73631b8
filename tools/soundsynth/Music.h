#pragma once
// The music loops: a small step sequencer plays authored songs (chords, bassline, drum
// patterns and a written melody) through the instruments and mixes them in stereo.

#include <vector>

#include "tools/soundsynth/SoundFile.h"

namespace SoundSynth {

std::vector<Sound> RenderMusic();

}  // namespace SoundSynth
