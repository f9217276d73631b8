#include "app/scenes/ShellSceneParts.h"

#include <memory>

#include "platform/render/Texture.h"
#include "platform/runtime/Animator.h"
#include "platform/runtime/GameObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/SpriteFactory.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiFactory.h"
#include "services/SceneLoader.h"

namespace App::Shell {

using Engine::UI::RectOf;

namespace {

constexpr float CURTAIN_SECONDS = 0.45f;
constexpr float SCREEN_HEIGHT = 1920.0f;

float SmoothStep(float t) { return t * t * (3.0f - 2.0f * t); }

Engine::UI::SpritePtr VerticalGradient(glm::vec4 top, glm::vec4 bottom) {
  constexpr int HEIGHT = 64;
  auto texture = std::make_shared<Engine::Texture>(1, HEIGHT);
  for (int y = 0; y < HEIGHT; ++y) {
    float t = static_cast<float>(y) / (HEIGHT - 1);  // row 0 is the bottom
    texture->SetPixel(0, y, glm::mix(bottom, top, t));
  }
  texture->Apply();
  return Engine::UI::Sprite::FromTexture(texture);
}

// Builds the curtain's states: hidden, sliding in from above (then covering), sliding out below.
void AuthorCurtain(Engine::Animator& animator, Engine::UI::Image* curtain) {
  Engine::UI::RectTransform* rect = RectOf(curtain);
  auto pose = [curtain, rect](float offset, bool shown) {
    rect->anchoredPosition = {0.0f, offset};
    curtain->color.a = shown ? 1.0f : 0.0f;
    curtain->raycastTarget = shown;
  };
  animator.updateMode = Engine::Animator::UpdateMode::UnscaledTime;
  animator.AddState("Hidden", 1.0f, true).sample = [pose](float) { pose(SCREEN_HEIGHT, false); };
  animator.AddState("CurtainIn", CURTAIN_SECONDS, false).sample = [pose](float t) {
    pose(SCREEN_HEIGHT * (1.0f - SmoothStep(t)), true);
  };
  animator.AddState("CurtainOut", CURTAIN_SECONDS, false).sample = [pose](float t) {
    pose(-SCREEN_HEIGHT * SmoothStep(t), true);
  };
  const char* fadeIn = Corvane::SceneLoader::ANIMATION_FADE_IN;
  const char* fadeOut = Corvane::SceneLoader::ANIMATION_FADE_OUT;
  animator.AddAnyStateTransition("CurtainIn", {Engine::AnimatorCondition::Trigger(fadeIn)});
  // The loader waits for CurtainIn to play out (the screen is covered), loads, then says
  // "FadeOut"; the curtain holds its covering pose until then.
  animator.AddTransition("CurtainIn", "CurtainOut", Engine::AnimatorCondition::Trigger(fadeOut));
  animator.AddTransition("CurtainOut", "Hidden", {}, true, 1.0f);
}

}  // namespace

Corvane::SceneLoader* BuildSceneLoaderObject() {
  Engine::UI::Canvas* canvas = Engine::UI::CreateCanvas("SceneLoader");
  canvas->sortingOrder = LOADER_SORTING_ORDER;
  Engine::GameObject& root = canvas->gameObject();
  Engine::Transform* parent = &root.transform();

  auto* loader = root.AddComponent<Corvane::SceneLoader>();
  loader->firstScene = Corvane::Scenes::StartScene;
  loader->loadingScene = Corvane::Scenes::Init;

  Engine::UI::Image* fade = Engine::UI::CreateImage(parent, "Fade Panel", FADE_COLOR);
  RectOf(fade)->Stretch();
  fade->color.a = 0.0f;
  fade->raycastTarget = false;
  fade->gameObject().SetActive(false);
  loader->fadePanel = fade;

  Engine::UI::Image* curtain =
      Engine::UI::CreateImage(parent, "Curtain", glm::vec4(1.0f), VerticalGradient(TOP_COLOR, BOTTOM_COLOR));
  RectOf(curtain)->Stretch();
  auto* animator = curtain->gameObject().AddComponent<Engine::Animator>();
  AuthorCurtain(*animator, curtain);
  RectOf(curtain)->anchoredPosition = {0.0f, SCREEN_HEIGHT};
  curtain->color.a = 0.0f;
  curtain->raycastTarget = false;
  loader->transitionAnimator = animator;
  return loader;
}

void EnsureSceneLoader() {
  if (!Corvane::SceneLoader::instance) BuildSceneLoaderObject();
}

Engine::UI::Canvas* CreateScreenCanvas(const std::string& name) {
  Engine::UI::Canvas* canvas = Engine::UI::CreateCanvas(name);
  Engine::UI::Image* background = Engine::UI::CreateImage(&canvas->transform(), "Background", glm::vec4(1.0f),
                                                          VerticalGradient(TOP_COLOR, BOTTOM_COLOR));
  RectOf(background)->Stretch();
  background->raycastTarget = false;
  return canvas;
}

Engine::UI::Text* AddLabel(Engine::Transform* parent, const std::string& name, const std::string& text, float fontSize,
                           glm::vec4 color, bool bold) {
  Engine::UI::Text* label = Engine::UI::CreateText(parent, name, text, fontSize, color);
  if (bold) label->font = Engine::UI::Font::DefaultBold();
  return label;
}

void AddTitle(Engine::Transform* parent, float topOffset) {
  Engine::UI::Text* title = AddLabel(parent, "Title", "RINGFALL", 156, TEXT_COLOR, true);
  RectOf(title)->Place({0.5f, 1.0f}, {0.0f, topOffset}, {1000.0f, 200.0f});
  Engine::UI::Text* tagline =
      AddLabel(parent, "Tagline", "Smash the rings. Collect the coins.", 50, SOFT_TEXT_COLOR, false);
  RectOf(tagline)->Place({0.5f, 1.0f}, {0.0f, topOffset - 215.0f}, {1000.0f, 80.0f});
}

void AddRingEmblem(Engine::Transform* parent, glm::vec2 position, float scale) {
  auto ring = Engine::UI::SpriteFactory::Ring(256, 30);
  const glm::vec4 colors[] = {ACCENT_COLOR, {0.98f, 0.36f, 0.52f, 1.0f}, {0.40f, 0.70f, 1.0f, 1.0f}};
  for (int i = 0; i < 3; ++i) {
    Engine::UI::Image* image = Engine::UI::CreateImage(parent, "Emblem Ring " + std::to_string(i), colors[i], ring);
    image->raycastTarget = false;
    RectOf(image)->Place({0.5f, 0.5f}, position + glm::vec2(0.0f, (1 - i) * 110.0f * scale),
                         glm::vec2(420.0f, 150.0f) * scale);
  }
  Engine::UI::Image* ball =
      Engine::UI::CreateImage(parent, "Emblem Ball", TEXT_COLOR, Engine::UI::SpriteFactory::Circle(128));
  ball->raycastTarget = false;
  RectOf(ball)->Place({0.5f, 0.5f}, position + glm::vec2(0.0f, 230.0f * scale), glm::vec2(90.0f) * scale);
}

Engine::UI::Button* AddButton(Engine::Transform* parent, const std::string& name, const std::string& label,
                              glm::vec4 color, glm::vec2 position, glm::vec2 size) {
  auto sprite = Engine::UI::SpriteFactory::RoundedRect(44, Engine::UI::SpriteFactory::Shading::Raised);
  Engine::UI::Button* button = Engine::UI::CreateButton(parent, name, label, sprite, color, 64);
  RectOf(button)->Place({0.5f, 0.0f}, position, size);
  if (auto* image = button->GetComponent<Engine::UI::Image>()) image->sliced = true;
  return button;
}

}  // namespace App::Shell
