#pragma once
// The template's ad debug screen: six buttons over the top half of the screen ("Show Banner",
// "Destroy Banner", "Request Interstitial", "Show Interstitial", "Request Video", "Show Video")
// call the dispatcher (AdsManager) with the settings' network for that kind of ad, and a text
// label below them shows every log message written since the screen woke, one per line (the
// newest MAX_LINES). A developer opens it; players never see it.

#include <deque>
#include <memory>
#include <string>

#include "platform/runtime/Component.h"

namespace Engine {
class LogCapture;
namespace UI {
class Text;
}
}  // namespace Engine

namespace Corvane {

class AdsManagerExampleScript : public Engine::Component {
 public:
  static constexpr std::size_t MAX_LINES = 40;

  Engine::UI::Text* logText = nullptr;  // authored

  // The six buttons' operations.
  void ShowBanner();
  void DestroyBanner();
  void RequestInterstitial();
  void ShowInterstitial();
  void RequestVideo();
  void ShowVideo();

  // What the label shows.
  std::string LogTextNow() const;

  AdsManagerExampleScript();
  ~AdsManagerExampleScript() override;

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  std::unique_ptr<Engine::LogCapture> capture;
  std::size_t taken = 0;
  std::deque<std::string> lines;
};

}  // namespace Corvane
