/*
 * Edits one line of text at its end and mirrors it to the label, placeholder and caret. Typed and
 * assigned text passes through Filter first; announced changes then go through Changed, which
 * restarts the blink, refreshes the display and fires onValueChanged. Focus lives both in the
 * event system and in a local flag: ActivateInputField sets both, and DeactivateInputField clears
 * the event system's focus, which calls back into OnFocusLost to stop text input and fire
 * onEndEdit.
 */
#include "platform/ui/InputField.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/runtime/GameObject.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextShaper.h"

namespace Engine::UI {

namespace {

bool AllowedInEmail(uint32_t cp) {
  if (cp >= 'a' && cp <= 'z') return true;
  if (cp >= 'A' && cp <= 'Z') return true;
  if (cp >= '0' && cp <= '9') return true;
  // The range test must come before strchr, which narrows its argument to char: 0x140 would
  // otherwise match '@'. Zero is excluded because strchr also finds the terminator.
  return cp < 0x80 && std::strchr("!#$%&'*+-/=?^_`{|}~.@", static_cast<int>(cp)) != nullptr && cp != 0;
}

}  // namespace

std::string InputField::Filter(const std::string& current, const std::string& utf8, ContentType type, int limit) {
  std::string out = current;
  // The limit counts code points, not bytes. Text already in `current` is kept as it is, even
  // beyond the limit.
  size_t count = DecodeUtf8(out).size();
  for (const CodePoint& c : DecodeUtf8(utf8)) {
    if (limit > 0 && count >= static_cast<size_t>(limit)) break;
    uint32_t cp = c.value;
    if (cp < 0x20 || cp == 0x7F || cp == 0xFFFD) continue;  // control characters, broken bytes
    bool ok = true;
    switch (type) {
      case ContentType::Standard: break;
      // The sign is accepted only as the first character kept, so "-1-2" becomes "-12".
      case ContentType::Integer: ok = (cp >= '0' && cp <= '9') || (cp == '-' && out.empty()); break;
      case ContentType::Phone: ok = (cp >= '0' && cp <= '9') || (cp == '+' && out.empty()); break;
      case ContentType::Email:
        ok = AllowedInEmail(cp);
        if (cp == '@' && out.find('@') != std::string::npos) ok = false;
        if (cp == '.' && !out.empty() && out.back() == '.') ok = false;
        break;
    }
    if (!ok) continue;
    AppendUtf8(out, cp);
    ++count;
  }
  return out;
}

void InputField::SetText(const std::string& value) {
  std::string filtered = Filter("", value, contentType, characterLimit);
  // Compared after filtering, so a value that filters down to the present text fires nothing.
  if (filtered == text) return;
  text = filtered;
  Changed();
}

void InputField::SetTextWithoutNotify(const std::string& value) {
  text = Filter("", value, contentType, characterLimit);
  Refresh();
}

bool InputField::IsFocused() const { return focused && EventSystem::Of(runtime()).Focused() == this; }

void InputField::ActivateInputField() {
  if (!interactable || !IsActiveAndEnabled() || IsFocused()) return;
  EventSystem::Of(runtime()).SetFocus(this, this);
  focused = true;
  blinkStart = Now();
  TextInputHook::Start();
  Refresh();
}

void InputField::DeactivateInputField() {
  if (IsFocused()) EventSystem::Of(runtime()).ClearFocus();  // calls OnFocusLost
}

void InputField::OnFocusLost() {
  // Together with clearing the flag before the listeners run, this makes onEndEdit fire once per
  // edit, even if focus loss is reported again.
  if (!focused) return;
  focused = false;
  TextInputHook::Stop();
  Refresh();
  onEndEdit.Invoke(text);
}

// A disabled field gives up the focus, which also stops the platform's text input.
void InputField::OnDisable() { DeactivateInputField(); }

void InputField::OnPointerClick(const PointerEventData&) { ActivateInputField(); }

void InputField::OnTextInput(const std::string& utf8) {
  if (!IsFocused()) return;
  std::string next = Filter(text, utf8, contentType, characterLimit);
  if (next == text) return;
  text = next;
  Changed();
}

void InputField::OnKey(const KeyEvent& key) {
  if (!IsFocused() || !key.down) return;
  switch (key.key) {
    case KeyEvent::Key::Backspace: {
      if (text.empty()) return;
      auto cps = DecodeUtf8(text);
      // Erasing from the last code point's offset removes a multi-byte character whole: "aé" is
      // three bytes and is cut at offset 1.
      text.erase(cps.back().offset);
      Changed();
      break;
    }
    case KeyEvent::Key::Return:
    case KeyEvent::Key::Escape:
      DeactivateInputField();
      break;
    default: break;
  }
}

void InputField::Changed() {
  // Restarting the blink shows the caret right after each change.
  blinkStart = Now();
  Refresh();
  onValueChanged.Invoke(text);
}

double InputField::Now() const { return Runtime::HasCurrent() ? Runtime::Current().RealTime() : 0.0; }

bool InputField::CaretVisible() const {
  if (!IsFocused()) return false;
  // With a period of 1 second, 2.3 seconds after the start gives phase 0.3 (visible) and 2.7 gives
  // 0.7 (hidden).
  double phase = std::fmod(std::max(0.0, Now() - blinkStart), CARET_BLINK_PERIOD);
  return phase < CARET_BLINK_PERIOD * 0.5;
}

void InputField::Refresh() {
  Text* label = textComponent.Get();
  if (label) label->text = text;
  if (Text* hint = placeholder.Get()) hint->SetEnabled(text.empty());
  Image* caretImage = caret.Get();
  if (!caretImage) return;
  bool visible = CaretVisible();
  caretImage->SetEnabled(visible);
  if (!label) return;
  // Refresh runs on every Update, so the line is shaped again only when the text differs from the
  // last one measured.
  if (measuredText != text) {
    measuredText = text;
    measuredWidth = TextShaper::ShapeLine(text, label->FontChain(), label->fontSize).width;
  }
  // Text longer than the field shows its end, with the caret at the right edge.
  RectTransform* labelRect = label->GetComponent<RectTransform>();
  // Without a RectTransform the width counts as practically unlimited, and the text stays
  // left-aligned.
  float available = labelRect ? labelRect->LocalRect().width : 1e9f;
  label->horizontalAlign = measuredWidth > available ? HorizontalAlign::Right : HorizontalAlign::Left;
  if (RectTransform* rt = caretImage->GetComponent<RectTransform>()) {
    rt->anchorMin = rt->anchorMax = {0.0f, 0.5f};
    rt->pivot = {0.0f, 0.5f};
    // Measured from the parent's left edge. With 200 available, a text 150 wide puts the caret at
    // 152, and one 260 wide holds it at 202.
    rt->anchoredPosition = {std::min(measuredWidth, available) + 2.0f, 0.0f};
    // Font size 40 gives a caret 3.2 wide and 46 high; at size 20 the minimum width of 3 applies.
    rt->sizeDelta = {std::max(3.0f, label->fontSize * 0.08f), label->fontSize * 1.15f};
  }
}

}  // namespace Engine::UI
