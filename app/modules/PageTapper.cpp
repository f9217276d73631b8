#include "app/modules/PageTapper.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/modules/ScreenPoint.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Input.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/PointerEvents.h"

namespace autoplay {
namespace {
// How often the pages are looked at, and how long a page may react to a tap before the next
// look (real seconds).
constexpr double LOOK_INTERVAL = 0.1;
constexpr double TAP_SETTLE = 0.3;
// A page run that offers nothing to tap for this long is reported once in the log.
constexpr double STUCK_SECONDS = 30.0;

// The object that takes a press landing on `graphic`: the nearest one upwards with an enabled
// pointer receiver, within its canvas (as the event system finds it).
Engine::GameObject* ReceiverOf(Engine::UI::Graphic* graphic) {
  if (!graphic) return nullptr;
  for (Engine::Transform* t = &graphic->transform(); t; t = t->Parent()) {
    for (const auto& component : t->gameObject().Components())
      if (component->IsActiveAndEnabled() && dynamic_cast<Engine::UI::PointerReceiver*>(component.get()))
        return &t->gameObject();
    if (t->gameObject().GetComponent<Engine::UI::Canvas>()) break;
  }
  return nullptr;
}

}  // namespace

std::vector<TapRule> PlayerTapRules() {
  using Role = TapRule::Role;
  return {
      // The data-use screen of a first start, and a rating prompt a player declines.
      {"Data Use Continue Button", Role::Page},
      {"Rating Not Now Button", Role::Page},
      // An ad card: a viewer closes it; the driver does when nobody else has for a while.
      {"Close Button", Role::Page, -2.0},
      // The 30-level challenge page (and its failed notice) before a play.
      {"Play Button", Role::Page},
      // The win panel's rewards: level coins (maybe tripled by a video), the lucky wheel, the
      // big reward after the last level.
      {"Collect x3 Button", Role::Multiply},
      {"Collect Button", Role::Page},
      {"Lucky Wheel Button", Role::Page},
      {"Big Reward Button", Role::Page},
      // The lucky wheel: turn, then claim (maybe tripled); leave when it cannot turn.
      {"Turn Button", Role::Page},
      {"Reward 2x Button", Role::Multiply},
      {"Claim Button", Role::Page},
      {"Skip Button", Role::Page, 8.0},
      // The revive offer, then the game-over panel.
      {"ReviveButton", Role::Revive},
      {"SkipReviveButton", Role::SkipRevive},
      {"ReplayButton", Role::Page},
      // The win panel's own way on, when no reward page covers it.
      {"NextLevelButton", Role::Page, 4.0},
  };
}

std::string PageTapper::Look(double now, const std::vector<TapRule>& rules, const Player& player) {
  if (now < nextLookAt) return {};
  nextLookAt = now + LOOK_INTERVAL;
  return LookNow(now, rules, player);
}

std::string PageTapper::LookNow(double now, const std::vector<TapRule>& rules, const Player& player) {
  Engine::Runtime& runtime = Engine::Runtime::Current();
  std::erase_if(seen, [](const SeenButton& entry) { return !entry.button; });
  std::vector<bool> wasPresent;
  wasPresent.reserve(seen.size());
  for (SeenButton& entry : seen) {
    wasPresent.push_back(entry.present);
    entry.present = false;
  }

  // What a player sees: the buttons of the rules that are on top where they are drawn.
  bool laidOut = false;
  for (Engine::UI::Button* button : runtime.FindObjectsOfType<Engine::UI::Button>()) {
    if (!button->IsActiveAndEnabled() || !button->Interactable()) continue;
    const std::string& name = button->gameObject().Name();
    std::size_t rule = 0;
    while (rule < rules.size() && rules[rule].button != name) ++rule;
    if (rule == rules.size()) continue;
    if (!laidOut) {
      Engine::UI::EventSystem::Of(runtime).RaycastAll({0.0f, 0.0f});  // lays every canvas out
      laidOut = true;
    }
    glm::vec2 centre;
    if (!ScreenCentre(*button, centre)) continue;
    if (ReceiverOf(Engine::UI::EventSystem::Of(runtime).RaycastAll(centre)) != &button->gameObject()) continue;
    auto it = std::find_if(seen.begin(), seen.end(), [&](const SeenButton& e) { return e.button.Get() == button; });
    if (it == seen.end()) {
      SeenButton entry;
      entry.button = button;
      entry.rule = rule;
      entry.since = now;
      entry.present = true;
      seen.push_back(entry);
    } else {
      if (!wasPresent[static_cast<std::size_t>(it - seen.begin())]) it->since = now;
      it->present = true;
    }
  }

  SeenButton* best = nullptr;
  for (SeenButton& entry : seen) {
    if (!entry.present || entry.tapped) continue;
    const TapRule& rule = rules[entry.rule];
    const double wait = rule.seenSeconds >= 0.0    ? rule.seenSeconds
                        : rule.seenSeconds <= -2.0 ? player.adPatienceSeconds
                                                   : player.pageReactionSeconds;
    if (now - entry.since + 1e-9 < wait) continue;
    bool allowed = true;
    switch (rule.role) {
      case TapRule::Role::Page: break;
      case TapRule::Role::Revive:
      case TapRule::Role::Multiply:
        if (rule.role == TapRule::Role::Revive && !player.mayRevive) {
          allowed = false;
          break;
        }
        if (!entry.decided) {
          entry.decided = true;
          entry.take = player.draw(rule.role == TapRule::Role::Revive ? player.reviveChance : player.multiplyChance);
        }
        allowed = entry.take;
        break;
      case TapRule::Role::SkipRevive: allowed = player.maySkipRevive; break;
    }
    if (allowed && (!best || entry.rule < best->rule)) best = &entry;
  }

  if (!best) {
    if (nothingToTapSince < 0) nothingToTapSince = now;
    // Only in the game: before it (the start scene's login) the manual clock races ahead.
    if (!stuckWarned && player.inGame && now - nothingToTapSince > STUCK_SECONDS) {
      stuckWarned = true;
      Engine::Log::Warning(fmt::format("[Autoplay] Nothing to tap for {:.0f} s", STUCK_SECONDS));
    }
    return {};
  }
  nothingToTapSince = -1;
  stuckWarned = false;

  Engine::UI::Button* button = best->button.Get();
  glm::vec2 centre;
  if (!button || !ScreenCentre(*button, centre)) return {};
  best->tapped = true;
  std::string name = button->gameObject().Name();
  ++taps[name];
  // A tap as the platform delivers one: into the input queue, dispatched at the next frame.
  Engine::PointerEvent press;
  press.type = Engine::PointerEvent::Type::Down;
  press.position = centre;
  runtime.Input().Push(press);
  press.type = Engine::PointerEvent::Type::Up;
  runtime.Input().Push(press);
  nextLookAt = now + TAP_SETTLE;
  Engine::Log::Info("[Autoplay] Tap " + name);
  return name;
}

}  // namespace autoplay
