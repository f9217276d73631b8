/*
 * Components that put localized words into text elements and keep them in step with the display
 * language. The ones that follow the language subscribe to its change event in OnEnable and drop
 * the subscription in OnDisable, so a hidden object does no work. Smart texts and refreshers
 * record the language they last showed and compare it on enable, which catches a change made while
 * they were off. Sizes and alignments are derived from values saved before the first fill, while a
 * mirrored row flips its children in place and remembers which way they stand.
 */
#include "services/MultilanguageText.h"

#include "platform/runtime/GameObject.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "services/Multilanguage.h"

namespace Corvane {
namespace {

// The word of `key` into `text` (when the table holds it), and the named font when one is
// loaded under it.
void Fill(Engine::UI::Text& text, const std::string& key, const std::string& font,
          const MultilanguageSmartText::TextProcessor* processor) {
  // An empty key counts as present: GetWord gives "" for it, so the text is cleared, or shows what
  // the processor makes of "".
  if (Multilanguage::HasWord(key) || key.empty()) {
    std::string word = Multilanguage::GetWord(key);
    text.SetText(processor && *processor ? (*processor)(word) : std::move(word));
  } else {
    Multilanguage::GetWord(key);  // reports the missing key once
  }
  // Applied even when the key is missing; a font name that is not loaded leaves the text's font
  // alone.
  if (!font.empty())
    if (auto loaded = Multilanguage::GetFont(font)) text.font = loaded;
}

}  // namespace

float FontSizeFor(const std::vector<MultilanguageFontSizeOverride>& overrides, ProjectLanguages language,
                  float fallback) {
  for (const MultilanguageFontSizeOverride& entry : overrides)
    if (entry.language == language) return entry.fontSize;
  return fallback;
}

Engine::UI::HorizontalAlign MirroredAlign(Engine::UI::HorizontalAlign align, ProjectLanguages language) {
  using Engine::UI::HorizontalAlign;
  if (!IsRightToLeft(language) || align == HorizontalAlign::Center) return align;
  return align == HorizontalAlign::Left ? HorizontalAlign::Right : HorizontalAlign::Left;
}

// ---- smart text --------------------------------------------------------------------------------

void MultilanguageSmartText::Awake() {
  if (!textComponent) textComponent = gameObject().GetComponent<Engine::UI::Text>();
  if (!textComponent) return;
  // Saved before InitWord overwrites both. Mirroring the live alignment instead would flip it on
  // each fill; from the saved Left, Arabic gives Right and a return to English gives Left.
  defaultFontSize = textComponent->fontSize;
  authoredAlign = textComponent->horizontalAlign;
}

void MultilanguageSmartText::OnEnable() {
  // Only the language is compared, so code that sets a new key on a filled text must call InitWord
  // itself.
  if (initedLanguage != Multilanguage::CurrentLanguage()) InitWord();
  languageChanged = Engine::EventSubscription(Multilanguage::OnLanguageChanged(), [this] { InitWord(); });
}

void MultilanguageSmartText::OnDisable() { languageChanged.Reset(); }

void MultilanguageSmartText::InitWord() {
  if (!textComponent) return;
  Fill(*textComponent, key, font, &textProcessor);
  initedLanguage = Multilanguage::CurrentLanguage();
  textComponent->fontSize = FontSizeFor(fontSizeOverrides, initedLanguage, defaultFontSize);
  textComponent->horizontalAlign = MirroredAlign(authoredAlign, initedLanguage);
}

// ---- texts built by code ---------------------------------------------------------------------------

MultilanguageRefresh* MultilanguageRefresh::Attach(Engine::GameObject& object, std::function<void()> refresh) {
  auto* component = object.AddComponent<MultilanguageRefresh>();
  component->refresh = std::move(refresh);
  component->refreshedLanguage = Multilanguage::CurrentLanguage();
  return component;
}

void MultilanguageRefresh::OnEnable() {
  if (refresh && refreshedLanguage != Multilanguage::CurrentLanguage()) Run();
  languageChanged = Engine::EventSubscription(Multilanguage::OnLanguageChanged(), [this] { Run(); });
}

void MultilanguageRefresh::OnDisable() { languageChanged.Reset(); }

void MultilanguageRefresh::Run() {
  // Recorded before the callback, so a refresh that disables and re-enables this object does not
  // run itself again from OnEnable.
  refreshedLanguage = Multilanguage::CurrentLanguage();
  if (refresh) refresh();
}

// ---- mirrored rows ------------------------------------------------------------------------------

void MultilanguageRowMirror::OnEnable() {
  Apply();
  languageChanged = Engine::EventSubscription(Multilanguage::OnLanguageChanged(), [this] { Apply(); });
}

void MultilanguageRowMirror::OnDisable() { languageChanged.Reset(); }

void MultilanguageRowMirror::Apply() {
  const bool wanted = Multilanguage::IsRightToLeft();
  // The flip undoes itself when repeated, so it may run only when the direction changes. Children
  // added while mirrored must already be laid out mirrored, since the next flip swaps them too.
  if (wanted == mirrored) return;
  mirrored = wanted;
  using Engine::UI::HorizontalAlign;
  for (Engine::Transform* child : transform().Children()) {
    Engine::GameObject& object = child->gameObject();
    if (auto* rect = object.GetComponent<Engine::UI::RectTransform>()) {
      // Both anchors are read first because each new one comes from the other: 0 and 0.25 become
      // 0.75 and 1, keeping min below max.
      const float min = rect->anchorMin.x, max = rect->anchorMax.x;
      rect->anchorMin.x = 1.0f - max;
      rect->anchorMax.x = 1.0f - min;
      rect->pivot.x = 1.0f - rect->pivot.x;
      rect->anchoredPosition.x = -rect->anchoredPosition.x;
    }
    auto* text = object.GetComponent<Engine::UI::Text>();
    // Smart texts are skipped because their own InitWord mirrors them; swapping here as well would
    // cancel that.
    if (text && !object.GetComponent<MultilanguageSmartText>() && text->horizontalAlign != HorizontalAlign::Center)
      text->horizontalAlign = text->horizontalAlign == HorizontalAlign::Left ? HorizontalAlign::Right : HorizontalAlign::Left;
  }
}

// ---- one-shot text -----------------------------------------------------------------------------

void MultilanguageText::Start() {
  if (auto* text = gameObject().GetComponent<Engine::UI::Text>()) Fill(*text, key, font, nullptr);
  Engine::GameObject::Destroy(this);
}

// ---- code-driven text --------------------------------------------------------------------------

void MultilanguageTextProperties::InitWord(const std::string& key) {
  // Set only once a text element is found, so a call made too early is retried by the next one.
  if (!inited) {
    if (!textComponent) textComponent = gameObject().GetComponent<Engine::UI::Text>();
    if (!textComponent) return;
    defaultFontSize = textComponent->fontSize;
    inited = true;
  }
  Fill(*textComponent, key, font, nullptr);
  textComponent->fontSize = FontSizeFor(fontSizeOverrides, Multilanguage::CurrentLanguage(), defaultFontSize);
}

}  // namespace Corvane
