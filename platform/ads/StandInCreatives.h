#pragma once
// The stand-in ad network's house creatives: the few native and icon ads it serves in turn on
// the desktop (a title, a line of text, a call to action, an icon glyph and an accent colour),
// and how they are drawn. A creative is drawn as a child object that fills the area object the
// ad was asked for; the app installs a painter that draws it with the game's interface kit, and
// without one PaintPlainCreative draws it with the bare interface toolkit.

#include <functional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/ads/AdTypes.h"
#include "platform/runtime/Component.h"

namespace Engine {
class GameObject;
}

namespace Engine::Ads {

struct HouseCreative {
  std::string title;
  std::string body;
  std::string callToAction;
  std::string iconGlyph;  // one or two characters drawn on the icon disc
  glm::vec4 accent{1.0f};
};

enum class CreativeKind { Native, Icon };

// Draws `creative` for `area` and returns the root object it made (a child of `area` filling
// it). The network removes that object when the ad goes.
using CreativePainter = std::function<GameObject*(GameObject* area, CreativeKind kind, const HouseCreative& creative)>;

// The set the stand-in serves, in its serving order.
const std::vector<HouseCreative>& HouseCreatives();

GameObject* PaintPlainCreative(GameObject* area, CreativeKind kind, const HouseCreative& creative);

// The icon ad's animation on its drawn object: SHAKE rocks it side to side, PULSE swells it;
// once (one cycle) or for as long as it is shown.
class IconAdMotion : public Component {
 public:
  static constexpr double CYCLE_SECONDS = 1.2;

  IconAnimationType animation = IconAnimationType::NONE;
  bool infinite = false;

  // Seconds the animation has run (real time, so a paused game does not freeze the ad).
  double Elapsed() const { return elapsed; }
  bool Running() const;

  void Update() override;

 private:
  double elapsed = 0.0;
};

}  // namespace Engine::Ads
