#pragma once
// The win panel, the one design of it: a single card that grows in, with the star badge, the
// "LEVEL COMPLETE!" title and the level line on top and, under them on the same card, the
// reward band the coin economy fills (level coins with COLLECT and x3, the lucky wheel, the big
// reward). The game scene builds the panel for its interface controller; the economy's part of
// the scene puts its reward groups into the band, and builds the same panel when a scene has no
// interface controller of its own.
//
// The band's pieces that make the reward feel earned live here too: the amount rolls while the
// win routine decides it and counts up once decided, the buttons of a row stay centred, and
// after the x3 video an "x3!" moment leads into the collection by itself.
//
// Positions are in reference units (1080 x 1920) from the panel's centre.

#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/runtime/Component.h"

namespace Engine {
class GameObject;
class Transform;
namespace UI {
class Button;
class Image;
class Text;
}  // namespace UI
}  // namespace Engine

namespace Kit {
class PopUp;
}

class MyGameControllerScript;

namespace WinPanel {

inline constexpr glm::vec2 CARD_CENTRE{0.0f, -20.0f};
inline constexpr glm::vec2 CARD_SIZE{920.0f, 900.0f};
// The reward band: the card's lower part, under the level line.
inline constexpr float BAND_TOP = CARD_CENTRE.y + CARD_SIZE.y * 0.5f - 390.0f;
inline constexpr float BAND_BOTTOM = CARD_CENTRE.y - CARD_SIZE.y * 0.5f;
inline constexpr float BAND_WIDTH = CARD_SIZE.x;

struct Parts {
  Engine::GameObject* panel = nullptr;    // "WinPanel": shown by the interface controller
  Engine::Transform* card = nullptr;
  Engine::UI::Text* levelText = nullptr;  // the level line
  Engine::UI::Button* nextButton = nullptr;   // the way on when no reward group is shown
  Engine::UI::Button* shareButton = nullptr;
};

// Builds the panel under `parent` (hidden), named `name`.
Parts Build(Engine::Transform* parent, const std::string& name = "WinPanel");

// The reward groups of the economy, each hidden until the win routine shows it.
struct RewardParts {
  Engine::GameObject* area = nullptr;  // "Economy Rewards", over the band
  Engine::GameObject* waiting = nullptr;
  Engine::GameObject* coinsGroup = nullptr;
  Engine::GameObject* wheelGroup = nullptr;
  Engine::GameObject* scratchGroup = nullptr;
  Engine::GameObject* bigRewardGroup = nullptr;
  Engine::UI::Text* coins = nullptr;     // the amount the controller writes (kept exact)
  Engine::UI::Image* rewardPill = nullptr;
  Engine::UI::Button* collect = nullptr;
  Engine::GameObject* multiply = nullptr;
  Engine::UI::Button* wheelButton = nullptr;
  Engine::UI::Button* scratchButton = nullptr;
  Engine::UI::Button* bigRewardButton = nullptr;
};

// Builds the groups into the band of the panel `panel` (made by Build) for `controller`.
// `clicking` is applied to every button made (the economy's click sound).
RewardParts BuildRewardGroups(Engine::GameObject* panel, MyGameControllerScript* controller,
                              Engine::UI::Button* (*clicking)(Engine::UI::Button*));

}  // namespace WinPanel

// Grows its object in when it is shown: from a little small to a touch large and back, on the
// game clock.
class PanelEntrance : public Engine::Component {
 public:
  float seconds = 0.32f;
  void OnEnable() override;
  void Update() override;

 private:
  float elapsed = 0.0f;
};

// Shows `source`'s number counting: from 0 when shown, and from the shown value whenever the
// source's number changes (the x3), over `seconds`. The source label stays exact; this is the
// one the player reads.
class CountUpText : public Engine::Component {
 public:
  const Engine::UI::Text* source = nullptr;
  Engine::UI::Text* target = nullptr;
  float seconds = 0.45f;
  void OnEnable() override;
  void Update() override;
  int Shown() const { return shown; }

 private:
  int from = 0, to = 0, shown = 0;
  float elapsed = 0.0f;
  bool started = false;
};

// While the reward is being decided: the pill's number rolls through amounts a level can give
// and its coin spins. Cosmetic only: its draws never touch the game's seeded random numbers.
class RewardRoll : public Engine::Component {
 public:
  Engine::UI::Text* number = nullptr;
  Engine::UI::Image* coin = nullptr;
  MyGameControllerScript* controller = nullptr;
  void Update() override;

 private:
  float sinceRoll = 1.0f;
  float spin = 0.0f;
};

// Lays the active children of its object out in a row, centred, `gap` apart: a row whose one
// button went (the x3 after its video) has its other button in the middle.
class CentredRow : public Engine::Component {
 public:
  float gap = 40.0f;
  void LateUpdate() override;
};

// After the x3 video has paid, the level coins' card has its moment: "x3!" stamps in, the
// amount counts up to the tripled one, and the collection then proceeds by itself (the COLLECT
// button goes, so there is nothing to tap twice). It never starts a second collection.
class TripleMoment : public Engine::Component {
 public:
  static constexpr float COLLECT_AFTER_SECONDS = 1.3f;
  MyGameControllerScript* controller = nullptr;
  Engine::UI::Button* collect = nullptr;
  Kit::PopUp* stamp = nullptr;
  void OnEnable() override;
  void Update() override;
  bool Running() const { return running; }

 private:
  bool running = false;
  bool done = false;
  float elapsed = 0.0f;
};
