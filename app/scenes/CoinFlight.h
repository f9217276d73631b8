#pragma once
// Credited coins, shown: each time the coin layer is switched on (the confetti of a credit), a
// handful of coins burst out of where the reward was on screen (the first of `sources` that is
// shown, else the middle of the screen) and fly one after another into the balance pill. Each
// coin that lands makes the pill swell a little and ticks (its pitch rising coin by coin). The pill's
// number counts to the backend's new balance meanwhile (the coin label's own count), so the
// count runs while the coins arrive.
//
// Cosmetic only: its draws never touch the game's seeded random numbers, and it changes no
// number the game keeps. Advances on frames in game time.

#include <functional>
#include <vector>

#include <glm/glm.hpp>

#include "platform/runtime/Component.h"

namespace Engine {
class GameObject;
class Transform;
namespace UI {
class Graphic;
class Image;
}  // namespace UI
}  // namespace Engine

class CoinFlight : public Engine::Component {
 public:
  static constexpr int COINS = 14;
  static constexpr float BURST_SECONDS = 0.28f;  // out of the reward, spreading
  static constexpr float FLIGHT_SECONDS = 0.55f;  // into the pill
  static constexpr float STAGGER_SECONDS = 0.085f;

  Engine::UI::Image* pill = nullptr;            // the balance pill the coins land in
  Engine::UI::Graphic* landing = nullptr;       // where exactly (the pill's coin); null: the pill
  std::vector<Engine::UI::Graphic*> sources;    // where they come from, first shown wins
  std::function<void()> onLanded;  // after each landing (tests watch it)
  float coinSize = 96.0f;

  // Seconds from the layer being shown to the last coin's landing.
  static constexpr float LastLandingSeconds() {
    return STAGGER_SECONDS * (COINS - 1) + BURST_SECONDS + FLIGHT_SECONDS;
  }
  int Landed() const { return landed; }
  bool Flying() const { return flying; }

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  struct Coin {
    Engine::UI::Image* image = nullptr;
    glm::vec2 spread{0.0f};  // where its burst ends
    float delay = 0.0f;
    bool landed = false;
  };
  void EnsureCoins();
  bool LocalCentre(Engine::UI::Graphic* graphic, glm::vec2& local) const;

  std::vector<Coin> coins;
  glm::vec2 from{0.0f}, to{0.0f};
  float elapsed = 0.0f;
  float swell = 0.0f;
  int landed = 0;
  bool flying = false;
};

// The coin layer of the game scene: a full-screen object under `canvas`, hidden, that flies
// coins from `sources` into `pill` whenever it is shown.
Engine::GameObject* BuildCoinFlightLayer(Engine::Transform* canvas, Engine::UI::Image* pill,
                                         Engine::UI::Graphic* landing,
                                         std::vector<Engine::UI::Graphic*> sources);
