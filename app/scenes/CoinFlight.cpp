/*
 * Flies a fixed set of coin icons from a reward to the balance pill. Enabling the layer measures
 * both ends in the layer's own coordinates and gives each coin a burst point and a delay; Update
 * then moves each coin through waiting, burst and flight to its landing. Landings set `swell`,
 * which Update lets die away as the pill's scale. The coins are made once and reused by every
 * later flight.
 */
#include "app/scenes/CoinFlight.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "app/scenes/MomentSounds.h"
#include "app/ui/Builders.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/Time.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiFactory.h"

namespace UI = Engine::UI;

namespace {
std::minstd_rand& CosmeticRandom() {
  static std::minstd_rand generator(55117u);  // one per process: only looks depend on it
  return generator;
}
float RandomBetween(float low, float high) { return std::uniform_real_distribution<float>(low, high)(CosmeticRandom()); }

float EaseIn(float t) { return t * t; }
float EaseOut(float t) { return 1.0f - (1.0f - t) * (1.0f - t); }
}  // namespace

void CoinFlight::EnsureCoins() {
  if (!coins.empty()) return;
  coins.resize(COINS);
  for (int i = 0; i < COINS; ++i) {
    UI::Image* image = Kit::Icon(&transform(), "Flying Coin " + std::to_string(i + 1), Kit::IconId::Coin, {0.0f, 0.0f},
                                 coinSize);
    image->gameObject().SetActive(false);
    coins[static_cast<std::size_t>(i)].image = image;
  }
}

// The centre is the midpoint of two opposite screen corners, converted into this layer's space, so
// the graphic may sit on another canvas. False means there is no usable position and the caller
// falls back.
bool CoinFlight::LocalCentre(UI::Graphic* graphic, glm::vec2& local) const {
  auto* layer = GetComponent<UI::RectTransform>();
  auto* rect = graphic ? graphic->GetComponent<UI::RectTransform>() : nullptr;
  if (!layer || !rect) return false;
  const auto corners = rect->ScreenCorners();
  if (!layer->ScreenToLocal((corners[0] + corners[2]) * 0.5f, local)) return false;
  return std::isfinite(local.x) && std::isfinite(local.y);
}

void CoinFlight::OnEnable() {
  EnsureCoins();
  // Where the pieces are now: the canvases are laid out once so that the pill and the reward
  // are found where the player sees them.
  Engine::Runtime& runtime = Engine::Runtime::Current();
  // The raycast's result is dropped on purpose; the call is made for the layout it brings about.
  if (runtime.HasService<UI::EventSystem>()) UI::EventSystem::Of(runtime).RaycastAll({0.0f, 0.0f});
  from = {0.0f, 0.0f};
  for (UI::Graphic* source : sources)
    if (source && source->gameObject().ActiveInHierarchy() && LocalCentre(source, from)) break;
  // `landing` takes precedence over the pill; if its centre can't be found, the fixed point is
  // used and the pill is not tried.
  if (!LocalCentre(landing ? landing : pill, to)) to = {380.0f, 900.0f};  // the pill's place, top right
  for (std::size_t i = 0; i < coins.size(); ++i) {
    Coin& coin = coins[i];
    const float angle = RandomBetween(0.0f, 6.2831853f);
    const float reach = RandomBetween(70.0f, 190.0f);
    coin.spread = from + glm::vec2(std::cos(angle), std::sin(angle)) * reach;
    // Coin 13, the last, starts at 13 * 0.085 = 1.105 s and lands 0.83 s later, at about 1.94 s.
    coin.delay = STAGGER_SECONDS * static_cast<float>(i);
    coin.landed = false;
    coin.image->gameObject().SetActive(false);
  }
  elapsed = 0.0f;
  landed = 0;
  flying = true;
}

void CoinFlight::OnDisable() {
  flying = false;
  // Without Update nothing would shrink the pill, so a swell cut short is undone here.
  if (pill) pill->transform().SetLocalScale(glm::vec3(1.0f));
  swell = 0.0f;
}

void CoinFlight::Update() {
  const float dt = Engine::Time::DeltaTime();
  if (flying) {
    elapsed += dt;
    bool anyLeft = false;
    for (Coin& coin : coins) {
      if (coin.landed) continue;
      anyLeft = true;
      // The coin's own clock; below zero it is still waiting, hidden.
      const float t = elapsed - coin.delay;
      if (t < 0.0f) continue;
      UI::RectTransform* rect = UI::RectOf(coin.image);
      coin.image->gameObject().SetActive(true);
      float scale = 1.0f;
      if (t < BURST_SECONDS) {
        const float k = EaseOut(t / BURST_SECONDS);
        rect->anchoredPosition = glm::mix(from, coin.spread, k);
        // Grows from 0.4 to 1.15, the scale at which the flight takes over and shrinks it to 0.65.
        scale = 0.4f + 0.75f * k;
      } else if (t < BURST_SECONDS + FLIGHT_SECONDS) {
        const float k = EaseIn((t - BURST_SECONDS) / FLIGHT_SECONDS);
        // A curve that swings out sideways before it goes in.
        const glm::vec2 bend = glm::mix(coin.spread, to, 0.5f) + glm::vec2(-160.0f, 60.0f);
        // A quadratic curve from nested mixes: it starts at the burst point and ends at `to`.
        // Halfway it is off the straight line by half the bend, (-80, 30).
        rect->anchoredPosition = glm::mix(glm::mix(coin.spread, bend, k), glm::mix(bend, to, k), k);
        scale = 1.15f - 0.5f * k;
      } else {
        coin.landed = true;
        coin.image->gameObject().SetActive(false);
        // Counted before the sound, so the pitch runs from 1.045 for the first coin to 1.63 for
        // the fourteenth.
        ++landed;
        swell = 1.0f;
        // Each one a little higher: the handful climbs as it fills the pill.
        MomentSounds::Play(MomentSounds::Moment::CoinLanding, 1.0f + 0.045f * static_cast<float>(landed));
        if (onLanded) onLanded();
        continue;
      }
      coin.image->transform().SetLocalScale(glm::vec3(scale, scale, 1.0f));
    }
    // A coin landing in this frame still counted as left, so `flying` drops one update after the
    // last landing.
    flying = anyLeft;
  }
  if (pill && swell > 0.0f) {
    // Fades in a sixth of a second, but coins land every 0.085 s, so the pill stays swollen until
    // the last one.
    swell = std::max(0.0f, swell - dt * 6.0f);
    const float s = 1.0f + 0.16f * swell;
    pill->transform().SetLocalScale(glm::vec3(s, s, 1.0f));
  }
}

Engine::GameObject* BuildCoinFlightLayer(Engine::Transform* canvas, UI::Image* pill, UI::Graphic* landing,
                                         std::vector<UI::Graphic*> sources) {
  Engine::GameObject* layer = UI::CreateUiObject("Coin Confetti Rain", canvas);
  UI::RectOf(layer->GetComponent<UI::RectTransform>())->Stretch();
  auto* flight = layer->AddComponent<CoinFlight>();
  flight->pill = pill;
  flight->landing = landing;
  flight->sources = std::move(sources);
  layer->SetActive(false);
  return layer;
}
