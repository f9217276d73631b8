/*
 * Puts a text to share on a page and carries out the player's choice. OpenShareSheet keeps the
 * text in content, fills the labels and shows the page; the copy and mail buttons then work from
 * content, and both end in Close. BuildShareChooser has to run first, since it creates the page,
 * the labels and the button handlers that these methods rely on; the scene extension at the end
 * runs it for the game scene.
 */
#include "app/scenes/ShareChooser.h"

#include "app/SceneCatalog.h"
#include "app/ui/Builders.h"
#include "platform/device/Device.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Scene.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiFactory.h"
#include "services/Multilanguage.h"

namespace App {

using Corvane::Multilanguage;
using Engine::UI::RectOf;

// ---- the chooser -------------------------------------------------------------------------------

void ShareChooser::OpenShareSheet(const std::string& title, const std::string& text) {
  // Kept apart from the label, so copying and mailing use the text as it was passed in, even when
  // messageText is null.
  content = text;
  if (titleText) titleText->SetText(title);
  if (messageText) messageText->SetText(text);
  if (page) page->SetActive(true);
}

void ShareChooser::CopyToClipboard() {
  // The result only picks the toast's word; the page closes after a failure too, so another try
  // means opening the sheet again.
  const bool copied = Engine::Device::SetClipboardText(content);
  Engine::Device::ShowToast(Multilanguage::GetWord(copied ? "share.copied" : "share.copy_failed"));
  Close();
}

void ShareChooser::OpenMailDraft() {
  if (!Engine::Device::OpenMailDraft(Multilanguage::GetWord("share.subject"), content))
    Engine::Device::ShowToast(Multilanguage::GetWord("share.email_failed"));
  Close();
}

void ShareChooser::Close() {
  if (page) page->SetActive(false);
}

bool ShareChooser::IsOpen() const { return page && page->ActiveSelf(); }

// ---- building ----------------------------------------------------------------------------------

Corvane::ShareSettings ShippedShareSettings() {
  Corvane::ShareSettings settings;
  settings.isShareEnabled = true;
  settings.shareMessageAndroid = "share.message";
  settings.shareMessageIOS = "share.message";
  return settings;
}

ShareChooser* BuildShareChooser(int canvasOrder) {
  Engine::GameObject* controllerObject = Engine::GameObject::Create("ShareController");
  controllerObject->AddComponent<Corvane::ShareController>()->shareData = ShippedShareSettings();

  Engine::UI::Canvas* canvas = Engine::UI::CreateCanvas("Share Canvas");
  canvas->sortingOrder = canvasOrder;
  // The component sits on the canvas object, not on the page, so hiding the page leaves the
  // chooser itself active and able to show it again.
  auto* chooser = canvas->gameObject().AddComponent<ShareChooser>();
  chooser->page = Kit::Page(&canvas->transform(), "Share Page");

  const Kit::Palette& c = Kit::Colors();
  Engine::UI::Image* card =
      Kit::HeaderCard(&chooser->page->transform(), "Card", "share.title", {0.0f, 0.0f}, {900.0f, 980.0f}, c.violet);
  Engine::Transform* root = &card->transform();
  // Depends on HeaderCard naming its children "Header" and "Title"; rename them there and this
  // lookup must change too.
  chooser->titleText = card->transform().Find("Header")->Find("Title")->gameObject().GetComponent<Engine::UI::Text>();

  Engine::UI::Image* well = Kit::Pill(root, "Message Well", c.well, {0.5f, 1.0f}, {0.0f, -420.0f}, {780.0f, 380.0f});
  chooser->messageText = Kit::Label(&well->transform(), "Message", "", 40, c.ink, false);
  chooser->messageText->wrap = true;
  RectOf(chooser->messageText)->Stretch(30, 24, 30, 24);

  // Offsets of -195 and 195 set the two buttons 390 apart; at 370 wide each, that leaves a gap of
  // 20.
  Engine::UI::Button* copy = Kit::PrimaryButton(root, "Copy Button", "share.copy", c.green, {0.5f, 0.0f},
                                                {-195.0f, 250.0f}, {370.0f, 140.0f}, 50.0f);
  // The handlers hold a plain pointer to the chooser, which lives on the canvas these buttons hang
  // under.
  copy->onClick.Subscribe([chooser] { chooser->CopyToClipboard(); });
  Engine::UI::Button* mail = Kit::PrimaryButton(root, "Email Button", "share.email", c.blue, {0.5f, 0.0f},
                                                {195.0f, 250.0f}, {370.0f, 140.0f}, 50.0f);
  mail->onClick.Subscribe([chooser] { chooser->OpenMailDraft(); });
  Engine::UI::Button* cancel =
      Kit::CloseButton(root, "Cancel Button", "share.cancel", {0.5f, 0.0f}, {0.0f, 90.0f}, {420.0f, 120.0f});
  cancel->onClick.Subscribe([chooser] { chooser->Close(); });
  return chooser;
}

}  // namespace App

namespace {
// Above the game's interface and the economy's pages (the shop's canvas is 10).
constexpr int SHARE_CANVAS_ORDER = 40;
void AddShareChooser(Engine::Scene&) { App::BuildShareChooser(SHARE_CANVAS_ORDER); }
}  // namespace

RINGFALL_SCENE_EXTENSION("Game", 40, AddShareChooser);
