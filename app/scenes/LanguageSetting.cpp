/*
 * Builds a settings row and the page of language buttons it opens. The row's button activates the
 * page; a language button changes the language and deactivates the page again. The list's colours
 * are not set by those clicks: a component on the card repaints them whenever it is enabled and on
 * each language change event, reading the current language from the service.
 */
#include "app/scenes/LanguageSetting.h"

#include <map>
#include <vector>

#include "app/scenes/LanguageService.h"
#include "app/ui/Builders.h"
#include "platform/runtime/Component.h"
#include "platform/runtime/Event.h"
#include "platform/runtime/GameObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiFactory.h"
#include "platform/ui/Text.h"
#include "services/Multilanguage.h"
#include "services/MultilanguageText.h"

namespace App {
namespace {

using Corvane::Multilanguage;
using Corvane::ProjectLanguages;
using Engine::UI::RectOf;

// The list's buttons show which language is in force, whatever changed it.
class LanguageChoice : public Engine::Component {
 public:
  struct Entry {
    ProjectLanguages language;
    // Must not be null, as Sync writes its colour directly.
    Engine::UI::Image* button;
  };
  std::vector<Entry> entries;
  glm::vec4 chosenColor{1.0f};
  glm::vec4 otherColor{1.0f};

  void OnEnable() override {
    // The subscription is dropped while the page is hidden, so a change made in that time is
    // caught up here.
    Sync();
    changed = Engine::EventSubscription(Multilanguage::OnLanguageChanged(), [this] { Sync(); });
  }
  // The callback holds `this`, so it must not outlive the enabled state; the next OnEnable
  // subscribes afresh.
  void OnDisable() override { changed.Reset(); }

 private:
  // Repaints the whole list, so the former choice loses its colour in the same pass that marks the
  // new one.
  void Sync() {
    for (const Entry& entry : entries)
      entry.button->color = entry.language == Multilanguage::CurrentLanguage() ? chosenColor : otherColor;
  }
  Engine::EventSubscription changed;
};

constexpr float ROW_WIDTH = 700.0f;
constexpr float ROW_HEIGHT = 140.0f;
constexpr glm::vec2 LIST_BUTTON{340.0f, 130.0f};
constexpr float LIST_GAP = 28.0f;

}  // namespace

// The returned reference stays good for later calls: a std::map does not move its elements on
// insertion, and nothing is erased here.
const std::string& OwnLanguageName(ProjectLanguages language) {
  // The word files are read-only resources: one read per language for the process.
  static std::map<ProjectLanguages, std::string> names;
  auto it = names.find(language);
  if (it == names.end()) {
    const Multilanguage::WordTable words = Multilanguage::GetWords(language);
    auto name = words.find("language.name");
    // Without a "language.name" word the name from LanguageName is used, and that fallback is kept
    // for the process too.
    it = names.emplace(language, name != words.end() ? name->second : std::string(Corvane::LanguageName(language)))
             .first;
  }
  return it->second;
}

Engine::GameObject* AddLanguageSetting(Engine::Transform* card, float rowY, Engine::Transform* pageParent) {
  const Kit::Palette& c = Kit::Colors();

  // The page: every shipped language by its own name, two columns.
  Engine::GameObject* page = Kit::Page(pageParent, "Language Page");
  const std::vector<ProjectLanguages> languages = ShippedLanguages().ActiveLanguages();
  // Rounds up, so an odd last language gets a row of its own: 9 or 10 languages both give 5 rows.
  const int rows = static_cast<int>((languages.size() + 1) / 2);
  // Gaps lie only between rows: 5 rows take 5 * 130 + 4 * 28 = 762.
  const float listHeight = rows * LIST_BUTTON.y + (rows - 1) * LIST_GAP;
  // Of the extra 360, 70 lie between header and list (see `top`), and 290 remain below for the
  // close button.
  const float cardHeight = Kit::CurrentTheme().card.headerHeight + listHeight + 360.0f;
  Engine::UI::Image* listCard =
      Kit::HeaderCard(&page->transform(), "Card", "settings.language", {0.0f, 0.0f}, {820.0f, cardHeight}, c.violet);
  auto* choice = listCard->gameObject().AddComponent<LanguageChoice>();
  choice->chosenColor = c.green;
  choice->otherColor = c.violet;
  // Centre of the first row, measured down from the card's top edge, hence negative.
  const float top = -Kit::CurrentTheme().card.headerHeight - 70.0f - LIST_BUTTON.y / 2;
  for (std::size_t i = 0; i < languages.size(); ++i) {
    const ProjectLanguages language = languages[i];
    // Even indices go left and odd ones right, at -184 and 184, which leaves LIST_GAP between the
    // columns.
    const float x = (i % 2 == 0 ? -1.0f : 1.0f) * (LIST_BUTTON.x + LIST_GAP) / 2;
    // The integer division puts indices 0 and 1 in row 0, 2 and 3 in row 1; each row lies 158
    // lower.
    const float y = top - static_cast<float>(i / 2) * (LIST_BUTTON.y + LIST_GAP);
    Engine::UI::Button* button =
        Kit::PrimaryButton(&listCard->transform(), "Language " + std::string(Corvane::LanguageName(language)),
                           OwnLanguageName(language), c.violet, {0.5f, 1.0f}, {x, y}, LIST_BUTTON, 50.0f);
    // Captured by value, since the click comes long after this loop's variables are gone.
    button->onClick.Subscribe([language, page] {
      Multilanguage::ChangeLanguage(language);
      page->SetActive(false);
    });
    choice->entries.push_back({language, button->gameObject().GetComponent<Engine::UI::Image>()});
  }
  Engine::UI::Button* close =
      Kit::CloseButton(&listCard->transform(), "Close Button", "common.close", {0.5f, 0.0f}, {0.0f, 110.0f},
                       {420.0f, 130.0f});
  close->onClick.Subscribe([page] { page->SetActive(false); });

  // The row: its caption, and the current language's own name on the button that opens the list.
  Engine::UI::Image* row = Kit::Pill(card, "LanguageRow", c.well, {0.5f, 1.0f}, {0.0f, rowY}, {ROW_WIDTH, ROW_HEIGHT});
  row->gameObject().AddComponent<Corvane::MultilanguageRowMirror>();
  Engine::UI::Text* caption = Kit::Label(&row->transform(), "Caption", "settings.language", 52, c.ink);
  caption->horizontalAlign = Engine::UI::HorizontalAlign::Left;
  // The right inset of 330 clears the button, which reaches 170 + 300 / 2 = 320 in from the row's
  // right edge.
  RectOf(caption)->Stretch(50, 0, 330, 0);
  // Passes the word key, where the list buttons pass a name already looked up for their own
  // language.
  Engine::UI::Button* open = Kit::PrimaryButton(&row->transform(), "LanguageButton", "language.name", c.violet,
                                                {1.0f, 0.5f}, {-170.0f, 0.0f}, {300.0f, 100.0f}, 42.0f);
  open->onClick.Subscribe([page] { page->SetActive(true); });
  return page;
}

}  // namespace App
