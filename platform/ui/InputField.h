#pragma once
// A one-line text entry. A click focuses it (and opens the platform's text input: the phone
// keyboard); typed text is filtered by the content type and the character limit and appended;
// backspace removes the last character; return, or a press anywhere else, ends the edit.
// onValueChanged fires after every change of the text, onEndEdit once when the focus goes.
//
// Display: `textComponent` shows the text, `placeholder` shows while the text is empty, and
// `caret` (an Image child of the text object) blinks at the end of the text on real time.

#include <string>

#include <glm/glm.hpp>

#include "platform/runtime/Component.h"
#include "platform/runtime/Event.h"
#include "platform/runtime/Ref.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/PointerEvents.h"

namespace Engine::UI {

class Text;
class Image;

enum class ContentType { Standard, Email, Phone, Integer };

class InputField : public Engine::Component, public PointerReceiver, public FocusReceiver {
 public:
  static constexpr double CARET_BLINK_PERIOD = 1.0;  // seconds, visible the first half

  Engine::Ref<Text> textComponent;
  Engine::Ref<Text> placeholder;
  Engine::Ref<Image> caret;
  ContentType contentType = ContentType::Standard;
  int characterLimit = 0;  // characters (code points); 0: no limit
  bool interactable = true;

  Engine::Event<const std::string&> onValueChanged;
  Engine::Event<const std::string&> onEndEdit;

  const std::string& GetText() const { return text; }
  // Sets the text (filtered and cut to the limit); fires onValueChanged if it changed.
  void SetText(const std::string& value);
  void SetTextWithoutNotify(const std::string& value);

  bool IsFocused() const;
  void ActivateInputField();
  void DeactivateInputField();
  // Whether the caret shows now (focused and in the visible half of the blink).
  bool CaretVisible() const;

  void OnPointerClick(const PointerEventData&) override;
  void OnFocusLost() override;
  void OnTextInput(const std::string& utf8) override;
  void OnKey(const KeyEvent& key) override;
  void Start() override { Refresh(); }
  void Update() override { Refresh(); }
  void OnDisable() override;

  // Appends what the content type allows of `utf8` to `current` within `limit` characters.
  static std::string Filter(const std::string& current, const std::string& utf8, ContentType type, int limit);

 private:
  void Refresh();
  void Changed();
  double Now() const;

  std::string text;
  double blinkStart = 0;
  bool focused = false;
  std::string measuredText;
  float measuredWidth = 0;
};

}  // namespace Engine::UI
