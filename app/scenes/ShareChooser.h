#pragma once
// The desktop's share sheet: a small chooser page of our own. It shows the text to share and
// offers to copy it to the clipboard or to open an e-mail draft with it; each choice, or
// CANCEL, closes the page. Copying says so in a toast; an e-mail program that cannot be
// opened says that instead (nothing is reported as done that was not).

#include <string>

#include "platform/runtime/Component.h"
#include "services/ShareController.h"

namespace Engine {
class GameObject;
class Transform;
namespace UI {
class Text;
}
}  // namespace Engine

namespace App {

class ShareChooser : public Engine::Component, public Corvane::ShareSheet {
 public:
  Engine::GameObject* page = nullptr;
  Engine::UI::Text* titleText = nullptr;
  Engine::UI::Text* messageText = nullptr;

  void OpenShareSheet(const std::string& title, const std::string& content) override;
  void CopyToClipboard();
  void OpenMailDraft();
  void Close();
  bool IsOpen() const;
  const std::string& Content() const { return content; }

 private:
  std::string content;
};

// The share controller of a scene with its chooser page on top of `canvasOrder`'s canvas.
ShareChooser* BuildShareChooser(int canvasOrder);
// The game's invitation settings.
Corvane::ShareSettings ShippedShareSettings();

}  // namespace App
