#pragma once
// The sounds and vibrations of a play's high moments, beyond the ones the controllers play:
// the combo meter filling, each smash of a full combo, the landing on the finish platform and
// each coin landing in the balance pill (content/sounds/, rendered by tools/soundsynth).
//
// They obey the player's switches as every game sound does: played through the audio service
// at the stored sound volume (the sound toggle sets it to 0), and silent while the app's game
// sounds are muted; a vibration only with the setting "vibration" on. The finish also has a
// voice, in the player's language.

#include <memory>
#include <string_view>

namespace Engine::Audio {
class AudioClip;
}

namespace MomentSounds {

enum class Moment { ComboFull, ComboSmash, FinishLanding, CoinLanding };

// Vibration lengths in milliseconds (0: none).
int VibrationOf(Moment moment);

// Plays the moment's sound (at `pitch`) and its vibration. `pitch` 1 is the sound as rendered.
void Play(Moment moment, float pitch = 1.0f);

// The shipped clip of a moment (null when it could not be loaded).
std::shared_ptr<const Engine::Audio::AudioClip> Clip(Moment moment);

// A voice saying the finish banner's words ("LEVEL COMPLETE!"): a clip of each language's audio
// folder (content/Language/Audio/<Language>/, spoken by scripts/make-voice-clips.sh).
constexpr const char* WIN_VOICE = "win";
constexpr float VOICE_VOLUME = 0.9f;

// Plays the clip `name` of the player's language (the default language's where the language has
// none of that name) as a game sound: at the sound volume, silent while game sounds are muted.
void PlayVoice(std::string_view name);

}  // namespace MomentSounds
