#include "economy/MySoundController.h"

#include "platform/audio/AudioClip.h"
#include "platform/runtime/Runtime.h"
#include "platform/storage/PreferenceStore.h"


bool MySoundController::GetGameSoundStatus() {
  return Engine::PreferenceStore::Current().GetBool(GAME_SOUND_STATUS_KEY, false);
}

void MySoundController::SetGameSoundStatus(bool setStatus) {
  auto& store = Engine::PreferenceStore::Current();
  store.SetBool(GAME_SOUND_STATUS_KEY, setStatus);
  store.Flush();
}

void MySoundController::Awake() { instance.Set(this); }

void MySoundController::OnDestroy() {
  instance.Leave(this);
}

void MySoundController::PlayCoinsCollectSoundFX(float Delay_Sec) {
  StartCoroutine(DelayedPlay(CoinsCollectSoundFX, Delay_Sec, "coins_collect"));
}

void MySoundController::PlayReviveSoundFX(float Delay_Sec) {
  StartCoroutine(DelayedPlay(ReviveSoundFX, Delay_Sec, "revive"));
}

void MySoundController::PlayCoinsMultipliedSoundFX(float Delay_Sec) {
  StartCoroutine(DelayedPlay(CoinsMultipliedSoundFX, Delay_Sec, "coins_multiplied"));
}

void MySoundController::PlayButtonClickSoundFX() { PlayNow(ButtonClickSoundFX, "button_click"); }

Engine::Routine MySoundController::DelayedPlay(std::shared_ptr<const Engine::Audio::AudioClip> clip,
                                               float delaySeconds, std::string name) {
  // Even a zero delay waits for the next frame, so an effect asked for in a button handler
  // sounds with the frame that shows its result.
  if (delaySeconds > 0.0f)
    co_await Engine::WaitForSeconds(delaySeconds);
  else
    co_await Engine::NextFrame{};
  PlayNow(clip, name);
}

void MySoundController::PlayNow(const std::shared_ptr<const Engine::Audio::AudioClip>& clip,
                                const std::string& name) {
  // The switch is read as each effect starts: a change applies from the next effect on.
  bool muted = GetGameSoundStatus();
  source.SetMute(muted);
  played.push_back({clip ? clip->Name() : name, muted, Engine::Runtime::Current().GameTime()});
  if (clip) source.PlayOneShot(clip);
}
