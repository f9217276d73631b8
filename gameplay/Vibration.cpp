/*
 * Forwards a vibration length in milliseconds to the engine's vibrator.
 */
#include "gameplay/Vibration.h"

#include "platform/audio/Vibration.h"

namespace Corvane {

void Vibration::Vibrate(int milliseconds) { Engine::Vibration::Vibrate(milliseconds); }

}  // namespace Corvane
