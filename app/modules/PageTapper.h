#pragma once
// Taps through the pages a player meets between plays (the challenge page, the win panel's
// rewards, the lucky wheel, the big reward, the revive offer, the game-over panel, ad cards):
// it reads the screen as a player does (the buttons on top where they are drawn) and taps a
// button once it has been in sight long enough, as a tap the platform delivers.

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/runtime/Ref.h"

namespace Engine::UI {
class Button;
}

namespace autoplay {

// A button of the game's pages that is tapped once it has been on top of the screen (hit by a
// press at its centre, interactable) for seenSeconds. Earlier rules go first; each button is
// tapped at most once while it exists.
struct TapRule {
  enum class Role {
    Page,        // always tapped
    Revive,      // the revive offer: taken on reviveChance of the offers (never in a replay)
    SkipRevive,  // declining it (in a replay: only when the recorded play had no revive left)
    Multiply,    // a coin multiplier video: taken on multiplyChance of the offers
  };
  std::string button;  // the button object's name in the scene
  Role role = Role::Page;
  // Negative: pageReactionSeconds; -2 or less: adPatienceSeconds (ad cards).
  double seenSeconds = -1.0;
};

// The pages of the game scene as a player meets them, by their buttons' names.
std::vector<TapRule> PlayerTapRules();

class PageTapper {
 public:
  // What the tapper needs from the one who plays, for one look.
  struct Player {
    double pageReactionSeconds = 0.5;
    double adPatienceSeconds = 8.0;
    double reviveChance = 0.3;
    double multiplyChance = 0.25;
    bool mayRevive = true;      // a revive offer may be taken
    bool maySkipRevive = true;  // a revive offer may be declined
    bool inGame = false;        // in the game scene (a long wait there is worth a warning)
    // One seeded draw: true on `chance` of the calls.
    std::function<bool(double chance)> draw;
  };

  // Looks at the screen when it is time to (real seconds) and taps what is due; returns the
  // tapped button's name, or an empty string.
  std::string Look(double now, const std::vector<TapRule>& rules, const Player& player);
  // No pages are wanted now: a later wait for a tap starts afresh.
  void Pause() { nothingToTapSince = -1; }
  // Taps so far, by button name.
  const std::map<std::string, int>& Taps() const { return taps; }

 private:
  struct SeenButton {
    Engine::Ref<Engine::UI::Button> button;
    std::size_t rule = 0;
    double since = 0;        // real time it came on top (again)
    bool present = false;    // on top at the last look
    bool tapped = false;
    bool decided = false;    // a choice was drawn for it
    bool take = false;
  };
  std::string LookNow(double now, const std::vector<TapRule>& rules, const Player& player);

  double nextLookAt = 0;
  double nothingToTapSince = -1;
  bool stuckWarned = false;
  std::vector<SeenButton> seen;
  std::map<std::string, int> taps;
};

}  // namespace autoplay
