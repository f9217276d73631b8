/*
 * Assembles the win card and the reward groups that share its lower band, then moves them frame by
 * frame. Build comes first and returns the panel hidden; BuildRewardGroups then looks up the
 * panel's next-level button by name, switches it off and lays the groups over one another in the
 * same place. The exact amount lives in a hidden label, from which CountUpText feeds the visible
 * one. TripleMoment polls the controller's state and finally calls CoinsCollectButton, the same
 * entry point the collect button uses, so both ways of collecting meet there.
 */
#include "app/scenes/WinPanel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <random>
#include <string>

#include "app/ui/Builders.h"
#include "app/ui/PopUp.h"
#include "economy/ActiveFollower.h"
#include "economy/MyGameControllerScript.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Time.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiFactory.h"
#include "services/Multilanguage.h"

namespace UI = Engine::UI;
using Engine::GameObject;
using Engine::Transform;

namespace {

// Cosmetic draws have a generator of their own, so the rolling amount never shifts the game's
// seeded draws (rewards, wheel turns, recorded replays).
std::minstd_rand& CosmeticRandom() {
  // Handed out by reference so that each draw advances the one shared state; a caller that copied
  // it would get the same amounts again.
  static std::minstd_rand generator(77031u);  // one per process: only looks depend on it
  return generator;
}

// Accepts the text only when all of it is one int: "120" and "-5" pass, while "", "+5", "12 " and
// "1,200" fail, as does a number too large for int. On failure the result must not be used.
bool ParseNumber(const std::string& text, int& value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end;
}

// With the card centred at -20 and 900 high, the band runs from 40 down to -470. That puts this
// row at -345, the pill at -120 and the caption at -5, all measured from the panel's centre.
constexpr float ROW_Y = WinPanel::BAND_BOTTOM + 125.0f;  // the buttons' row
constexpr float PILL_Y = WinPanel::BAND_TOP - 160.0f;     // the amount, or the group's picture
constexpr float CAPTION_Y = WinPanel::BAND_TOP - 45.0f;

}  // namespace

namespace WinPanel {

// The two buttons hang on the panel and not on the card, which is what lets BuildRewardGroups find
// "NextLevelButton" directly under the panel. Renaming or reparenting that button would leave it
// showing among the rewards.
Parts Build(Transform* parent, const std::string& name) {
  const Kit::Palette& c = Kit::Colors();
  const Kit::Shapes& sp = Kit::Shape();
  Parts parts;
  parts.panel = Kit::Group(parent, name);
  // Sits on the panel itself, so card, shadow and buttons scale together as one piece.
  parts.panel->AddComponent<PanelEntrance>();
  Transform* panel = &parts.panel->transform();
  parts.card = &Kit::Card(panel, "Card", CARD_CENTRE, CARD_SIZE)->transform();
  Transform* card = parts.card;

  UI::Image* badge = Kit::Deco(card, "Badge", c.gold, sp.circle);
  Kit::Place(badge, {0.5f, 1.0f}, {0.0f, 115.0f}, {230.0f, 230.0f});
  // The star is a literal character and not a word key, so Label shows it untranslated.
  Kit::Place(Kit::Label(&badge->transform(), "Star", "\xE2\x98\x85", 150, c.white), {0.5f, 0.5f}, {0.0f, 8.0f},
             {230.0f, 230.0f});
  Kit::Place(Kit::Label(card, "Title", "win.title", 78, c.green), {0.5f, 1.0f}, {0.0f, -150.0f},
             {860.0f, 110.0f});
  // Starts empty; whoever shows the panel writes the level line through parts.levelText.
  parts.levelText = Kit::Label(card, "LevelText", "", 96, c.ink);
  Kit::Place(parts.levelText, {0.5f, 1.0f}, {0.0f, -250.0f}, {820.0f, 120.0f});
  // The reward band starts right under the level line: one card, no gap.
  Kit::Place(Kit::Deco(card, "Divider", c.well, sp.pill), {0.5f, 1.0f}, {0.0f, -372.0f}, {780.0f, 8.0f});

  // Without a reward of the economy, the way on stands in the band.
  parts.nextButton = Kit::PrimaryButton(panel, "NextLevelButton", "win.next_level", c.green, {0.5f, 0.5f},
                                        {0.0f, (BAND_TOP + BAND_BOTTOM) * 0.5f}, {620.0f, 160.0f}, 66);
  parts.shareButton = Kit::PrimaryButton(panel, "ShareButton", "win.share", c.violet, {0.5f, 0.5f},
                                         {0.0f, BAND_BOTTOM - 110.0f}, {320.0f, 104.0f}, 46);
  // Hidden only after everything is in place. Showing the panel later is what starts PanelEntrance
  // from its small size.
  parts.panel->SetActive(false);
  return parts;
}

// The controller is captured as a plain pointer and the button handlers call it unchecked, so it
// has to be valid and outlive the groups. The panel must not be null either.
RewardParts BuildRewardGroups(GameObject* panel, MyGameControllerScript* controller,
                              UI::Button* (*clicking)(UI::Button*)) {
  const Kit::Palette& c = Kit::Colors();
  RewardParts parts;
  Transform* panelTransform = &panel->transform();
  // Every won level in the game offers one of the groups (or, a moment before, the waiting
  // one), so the panel's own way on is never needed beside them.
  if (Transform* next = panelTransform->Find("NextLevelButton")) next->gameObject().SetActive(false);
  parts.area = Kit::Group(panelTransform, "Economy Rewards");
  Transform* area = &parts.area->transform();
  // Without a click hook the button passes through unchanged. Handlers are attached to whatever
  // the hook returns, so a hook has to give back a usable button.
  auto click = [clicking](UI::Button* button) { return clicking ? clicking(button) : button; };

  // Groups fill the area, which fills the panel, so ROW_Y, PILL_Y and CAPTION_Y mean the same spot
  // in each of them. They overlap, and only their active state decides which one is seen.
  auto group = [&](const std::string& name, const std::string& caption) {
    GameObject* g = Kit::Group(area, name);
    Kit::Place(Kit::Label(&g->transform(), "Caption", caption, 46, c.muted), {0.5f, 0.5f}, {0.0f, CAPTION_Y},
               {860.0f, 60.0f});
    g->SetActive(false);
    return g;
  };
  auto row = [&](GameObject* g) {
    GameObject* r = Kit::Group(&g->transform(), "Buttons");
    UI::RectOf(r->GetComponent<UI::RectTransform>())->Place({0.5f, 0.5f}, {0.0f, ROW_Y}, {BAND_WIDTH, 160.0f});
    // The row sets the x of its buttons every frame, so the zero positions given to them below are
    // only placeholders.
    r->AddComponent<CentredRow>();
    return &r->transform();
  };
  auto wideButton = [&](GameObject* g, const std::string& name, const std::string& label, glm::vec4 color) {
    return click(Kit::PrimaryButton(row(g), name, label, color, {0.5f, 0.5f}, {0.0f, 0.0f}, {780.0f, 160.0f}, 52));
  };

  // While the win routine decides: the amount rolls in its pill and the coin spins.
  parts.waiting = group("Reward Coming", "win.your_reward");
  {
    Kit::CoinPillParts pill = Kit::CoinPill(&parts.waiting->transform(), "Rolling Pill", "Rolling Amount", "",
                                            Kit::CoinPillLook::OnCard, {0.5f, 0.5f}, {0.0f, PILL_Y}, {480.0f, 140.0f});
    auto* roll = parts.waiting->AddComponent<RewardRoll>();
    roll->number = pill.value;
    roll->coin = pill.coin;
    roll->controller = controller;
    Kit::Place(Kit::Label(&parts.waiting->transform(), "Deciding", "win.deciding", 44, c.muted, false),
               {0.5f, 0.5f}, {0.0f, ROW_Y}, {800.0f, 70.0f});
    // group() hides what it makes, so the waiting group is switched on again here, once the roll
    // has its number, coin and controller.
    parts.waiting->SetActive(true);
  }

  parts.coinsGroup = group("Default Win Coin Reward", "win.your_reward");
  {
    Transform* g = &parts.coinsGroup->transform();
    Kit::CoinPillParts pill = Kit::CoinPill(g, "Reward Pill", "Level Complete Coins", "0", Kit::CoinPillLook::OnCard,
                                            {0.5f, 0.5f}, {0.0f, PILL_Y}, {480.0f, 140.0f});
    parts.rewardPill = pill.pill;
    parts.coins = pill.value;
    // The controller's label keeps the exact amount; the player reads it counting.
    UI::Text* shown = Kit::Label(&pill.pill->transform(), "Shown Amount", "0", 94, c.ink);
    // Matches the inset CoinPill gives its own value at this height: a coin of 140 * 0.8 = 112
    // plus 34 makes 146. A change to the pill's height or to CoinPill's factors has to be repeated
    // here.
    UI::RectOf(shown)->Stretch(146, 0, 30, 0);
    // Hidden but kept, since its text is still written by the controller and read by CountUpText
    // every frame.
    pill.value->gameObject().SetActive(false);
    auto* count = pill.pill->gameObject().AddComponent<CountUpText>();
    count->source = pill.value;
    count->target = shown;

    Transform* buttons = row(parts.coinsGroup);
    parts.collect = click(Kit::PrimaryButton(buttons, "Collect Button", "win.collect", c.green, {0.5f, 0.5f},
                                             {0.0f, 0.0f}, {380.0f, 150.0f}, 58));
    parts.collect->onClick.Subscribe([controller] { controller->CoinsCollectButton(); });
    UI::Button* multiply =
        click(Kit::VideoButton(buttons, "Collect x3 Button", "win.collect_x3", {0.5f, 0.5f}, {0.0f, 0.0f}, {380.0f, 150.0f}));
    multiply->onClick.Subscribe([controller] { controller->CoinsCollectMultiplyerButton(); });
    parts.multiply = &multiply->gameObject();

    auto* triple = parts.coinsGroup->AddComponent<TripleMoment>();
    triple->controller = controller;
    triple->collect = parts.collect;
    // Placed on the buttons' row, because TripleMoment hides the collect button before it shows
    // the stamp there.
    triple->stamp = Kit::MakePopUp(g, "Triple Stamp", 150, c.orange, {0.0f, ROW_Y}, {500.0f, 170.0f});
    triple->stamp->stay = true;
  }

  parts.wheelGroup = group("Start Lucky Wheel", "win.try_your_luck");
  Kit::Icon(&parts.wheelGroup->transform(), "Wheel Icon", Kit::IconId::Star, {0.0f, PILL_Y}, 150)->color = c.pink;
  parts.wheelButton = wideButton(parts.wheelGroup, "Lucky Wheel Button", "win.spin_wheel", c.pink);
  parts.wheelButton->onClick.Subscribe([controller] { controller->StartLuckyWheelButton(); });

  parts.scratchGroup = group("Start Scratch Card", "win.try_your_luck");
  parts.scratchButton = wideButton(parts.scratchGroup, "Scratch Card Button", "win.scratch_card", c.blue);
  parts.scratchButton->onClick.Subscribe([controller] { controller->StartScratchCardButton(); });

  parts.bigRewardGroup = group("Start Big Reward", "win.all_levels_beaten");
  Kit::Icon(&parts.bigRewardGroup->transform(), "Coin", Kit::IconId::Coin, {0.0f, PILL_Y}, 160);
  parts.bigRewardButton = wideButton(parts.bigRewardGroup, "Big Reward Button", "win.claim_big_reward", c.orange);
  parts.bigRewardButton->onClick.Subscribe([controller] { controller->ShowBigRewardButton(); });

  auto* follower = parts.area->AddComponent<ActiveFollower>();
  // Any new reward group has to join this list, or the waiting group would not give way to it.
  follower->watched = {parts.coinsGroup, parts.wheelGroup, parts.scratchGroup, parts.bigRewardGroup};
  follower->followers = {parts.waiting};
  follower->whileNoneActive = true;
  return parts;
}

}  // namespace WinPanel

// ---- the band's motion -------------------------------------------------------------------------

void PanelEntrance::OnEnable() {
  // Starting over here replays the entrance on every showing, and setting the scale at once keeps
  // the first frame from appearing at full size.
  elapsed = 0.0f;
  transform().SetLocalScale(glm::vec3(0.82f, 0.82f, 1.0f));
}

void PanelEntrance::Update() {
  if (elapsed >= seconds) return;
  elapsed += Engine::Time::DeltaTime();
  // Runs from -1 to 0, the form the curve below expects; the clamp makes a late frame land exactly
  // on 0, which is scale 1.
  const float t = std::clamp(elapsed / seconds, 0.0f, 1.0f) - 1.0f;
  // Ease out with a small overshoot ("back").
  constexpr float OVERSHOOT = 1.70158f;
  // Gives 0 at t = -1 and 1 at t = 0, passing above 1 on the way. Halfway, at t = -0.5, it is
  // about 1.088, so the scale is about 1.016; the peak is near 1.1, or scale 1.018.
  const float eased = 1.0f + (OVERSHOOT + 1.0f) * t * t * t + OVERSHOOT * t * t;
  const float scale = 0.82f + 0.18f * eased;
  transform().SetLocalScale(glm::vec3(scale, scale, 1.0f));
}

void CountUpText::OnEnable() {
  // Makes the next number read count from 0 again, even if it equals the one shown before.
  started = false;
  elapsed = 0.0f;
}

void CountUpText::Update() {
  if (!source || !target) return;
  int value = 0;
  // Text that is not a plain number is shown as it stands and leaves the count's state untouched.
  if (!ParseNumber(source->GetText(), value)) {
    target->SetText(source->GetText());
    return;
  }
  if (!started) {
    started = true;
    from = shown = 0;
    to = value;
    elapsed = 0.0f;
  } else if (value != to) {
    // Carries on from the number on screen, so a change in mid-count does not jump. From 20 to 60,
    // half the time gives an eased share of 0.75 and shows 50.
    from = shown;
    to = value;
    elapsed = 0.0f;
  } else {
    elapsed += Engine::Time::DeltaTime();
  }
  const float t = std::clamp(elapsed / std::max(seconds, 0.01f), 0.0f, 1.0f);
  const float eased = 1.0f - (1.0f - t) * (1.0f - t);
  // The end value is taken as the int itself, because a float cannot hold every large int exactly
  // and could stop the count slightly off.
  shown = t >= 1.0f ? to : static_cast<int>(std::lround(static_cast<float>(from) + static_cast<float>(to - from) * eased));
  target->SetText(std::to_string(shown));
}

void RewardRoll::Update() {
  const float dt = Engine::Time::DeltaTime();
  sinceRoll += dt;
  // The counter starts at 1, past this threshold, so the first frame already fills the pill, which
  // was built with empty text. After that the number changes about 14 times a second.
  if (number && sinceRoll >= 0.07f) {
    sinceRoll = 0.0f;
    // The range the level's coins are drawn from.
    const int level = controller ? std::max(1, controller->currentLevel) : 1;
    // Level 1 draws from 10 to 21 and level 5 from 10 to 29. Raising the level to at least 1 also
    // keeps the upper bound above the lower, which the distribution requires.
    number->SetText(std::to_string(std::uniform_int_distribution<int>(10, 2 * level + 19)(CosmeticRandom())));
  }
  if (coin) {
    spin += dt * 7.0f;
    // The absolute cosine narrows and widens the coin without mirroring it, and the floor of 0.12
    // keeps it visible when edge-on.
    const float width = std::max(0.12f, std::abs(std::cos(spin)));
    coin->transform().SetLocalScale(glm::vec3(width, 1.0f, 1.0f));
  }
}

// Measures the active children first, then places them left to right. Two buttons of 380 with a
// gap of 40 make 800, so they stand at -210 and 210; a single one stands at 0. This assumes
// children anchored at the row's centre.
void CentredRow::LateUpdate() {
  float total = 0.0f;
  int shown = 0;
  for (Transform* child : transform().Children()) {
    if (!child->gameObject().ActiveSelf()) continue;
    if (auto* rect = child->gameObject().GetComponent<UI::RectTransform>()) {
      total += rect->sizeDelta.x;
      ++shown;
    }
  }
  if (shown == 0) return;
  float x = -(total + gap * static_cast<float>(shown - 1)) * 0.5f;
  for (Transform* child : transform().Children()) {
    // Has to skip the same children as the measuring loop, or the row would drift off centre.
    if (!child->gameObject().ActiveSelf()) continue;
    if (auto* rect = child->gameObject().GetComponent<UI::RectTransform>()) {
      rect->anchoredPosition.x = x + rect->sizeDelta.x * 0.5f;
      x += rect->sizeDelta.x + gap;
    }
  }
}

void TripleMoment::OnEnable() {
  // Only the timing is reset; done is kept, so a finished moment does not play again when the
  // group is shown once more.
  running = false;
  elapsed = 0.0f;
}

void TripleMoment::Update() {
  if (!controller || done) return;
  // A collection already under way is checked before the multiplier, so a tap ends this
  // component's work without an automatic collection.
  if (!running) {
    // The multiplier video has paid and nothing was collected yet.
    if (controller->CollectionsStarted() > 0) {
      // Collected with a tap: the amount is on its way, said where the buttons were.
      done = true;
      if (collect) collect->gameObject().SetActive(false);
      if (stamp) stamp->Show("+" + std::to_string(controller->LevelCompleteCoins));
      return;
    }
    if (!controller->doMultiplyCoins) return;
    running = true;
    elapsed = 0.0f;
    if (collect) collect->gameObject().SetActive(false);
    if (stamp) stamp->Show(Corvane::Multilanguage::GetWord("win.tripled"));
    return;
  }
  elapsed += Engine::Time::DeltaTime();
  // The wait outlasts CountUpText's default 0.45 seconds, so the tripled amount can finish
  // counting before it is collected.
  if (elapsed < COLLECT_AFTER_SECONDS) return;
  running = false;
  done = true;
  // Asked again because a collection may have begun during the wait; starting another would
  // collect twice.
  if (controller->CollectionsStarted() == 0) controller->CoinsCollectButton();
}
