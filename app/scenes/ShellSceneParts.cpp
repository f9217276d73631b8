/*
 * Assembles the pieces the shell scenes share: the scene loader with its fade panel and curtain,
 * and the start screen's title, emblem, progress bar and message. The curtain is moved by animator
 * states that wait for the loader's two trigger names, so those names tie the two together. Both
 * ways of making a start screen end in AddStartContent and differ in what they put behind it; the
 * StartLook they return points at the fill and the message.
 */
#include "app/scenes/ShellSceneParts.h"

#include <string>

#include "app/scenes/StartProgressBar.h"
#include "app/ui/Builders.h"
#include "platform/runtime/Animator.h"
#include "platform/runtime/GameObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiFactory.h"
#include "services/SceneLoader.h"

namespace App::Shell {

using Engine::UI::RectOf;

namespace {

constexpr float CURTAIN_SECONDS = 0.45f;

// Eases a 0 to 1 progress at both ends: 0.25 gives 0.0625 * 2.5 = 0.156, 0.5 stays 0.5, and 1
// gives 1.
float SmoothStep(float t) { return t * t * (3.0f - 2.0f * t); }

// Builds the curtain's states: hidden, sliding in from above (then covering), sliding out below.
void AuthorCurtain(Engine::Animator& animator, Engine::UI::Image* curtain) {
  Engine::UI::RectTransform* rect = RectOf(curtain);
  const float screenHeight = Kit::CurrentTheme().sizes.screenHeight;
  // Every state poses the curtain through this, so opacity and blocking of touches change
  // together: a shown curtain swallows input, a hidden one lets it through. Captured by value,
  // because the states keep their samplers after this function returns.
  auto pose = [curtain, rect](float offset, bool shown) {
    rect->anchoredPosition = {0.0f, offset};
    curtain->color.a = shown ? 1.0f : 0.0f;
    curtain->raycastTarget = shown;
  };
  // Unscaled time keeps the curtain moving at its normal pace when the game's time is slowed or
  // stopped.
  animator.updateMode = Engine::Animator::UpdateMode::UnscaledTime;
  animator.AddState("Hidden", 1.0f, true).sample = [pose, screenHeight](float) { pose(screenHeight, false); };
  // The offset runs from a full screen height down to 0; at t = 0.25 the curtain is still about
  // 0.84 of a height up.
  animator.AddState("CurtainIn", CURTAIN_SECONDS, false).sample = [pose, screenHeight](float t) {
    pose(screenHeight * (1.0f - SmoothStep(t)), true);
  };
  // Carries on from offset 0, where CurtainIn ended, so there is no jump between the two slides.
  animator.AddState("CurtainOut", CURTAIN_SECONDS, false).sample = [pose, screenHeight](float t) {
    pose(-screenHeight * SmoothStep(t), true);
  };
  const char* fadeIn = Corvane::SceneLoader::ANIMATION_FADE_IN;
  const char* fadeOut = Corvane::SceneLoader::ANIMATION_FADE_OUT;
  // Accepted from any state, so a new load can bring the curtain in even while the last one is
  // still sliding out.
  animator.AddAnyStateTransition("CurtainIn", {Engine::AnimatorCondition::Trigger(fadeIn)});
  // The loader waits for CurtainIn to play out (the screen is covered), loads, then says
  // "FadeOut"; the curtain holds its covering pose until then.
  animator.AddTransition("CurtainIn", "CurtainOut", Engine::AnimatorCondition::Trigger(fadeOut));
  // No trigger here: the state leaves once its slide has played to the end. Hidden then moves the
  // curtain from below the screen to above it, unseen because its alpha is 0.
  animator.AddTransition("CurtainOut", "Hidden", {}, true, 1.0f);
}

}  // namespace

Corvane::SceneLoader* BuildSceneLoaderObject() {
  const Kit::Palette& colors = Kit::Colors();
  Engine::UI::Canvas* canvas = Engine::UI::CreateCanvas("SceneLoader");
  canvas->sortingOrder = LOADER_SORTING_ORDER;
  Engine::GameObject& root = canvas->gameObject();
  Engine::Transform* parent = &root.transform();

  auto* loader = root.AddComponent<Corvane::SceneLoader>();
  loader->firstScene = Corvane::Scenes::StartScene;
  loader->loadingScene = Corvane::Scenes::Init;

  Engine::UI::Image* fade = Engine::UI::CreateImage(parent, "Fade Panel", colors.fade);
  RectOf(fade)->Stretch();
  // Starts clear, deaf to touches and switched off, so the full-screen panel neither tints the
  // scene nor blocks its buttons.
  fade->color.a = 0.0f;
  fade->raycastTarget = false;
  fade->gameObject().SetActive(false);
  loader->fadePanel = fade;

  Engine::UI::Image* curtain = Engine::UI::CreateImage(parent, "Curtain", colors.white,
                                                       Kit::VerticalGradient(colors.screenTop, colors.screenBottom));
  RectOf(curtain)->Stretch();
  auto* animator = curtain->gameObject().AddComponent<Engine::Animator>();
  AuthorCurtain(*animator, curtain);
  // The same pose as the Hidden state, set by hand so the curtain does not cover the screen before
  // the animator first samples.
  RectOf(curtain)->anchoredPosition = {0.0f, Kit::CurrentTheme().sizes.screenHeight};
  curtain->color.a = 0.0f;
  curtain->raycastTarget = false;
  loader->transitionAnimator = animator;
  return loader;
}

void EnsureSceneLoader() {
  // Does nothing while a loader instance exists, so calling it again does not stack a second one.
  if (!Corvane::SceneLoader::instance) BuildSceneLoaderObject();
}

void AddTitle(Engine::Transform* parent, float topOffset) {
  const Kit::Palette& colors = Kit::Colors();
  Kit::Place(Kit::Label(parent, "Title", "app.title", 156, colors.white), {0.5f, 1.0f}, {0.0f, topOffset},
             {1000.0f, 200.0f});
  // The tagline keeps 215 units below the title's offset: a title at -360 puts it at -575.
  Kit::Place(Kit::Label(parent, "Tagline", "app.tagline", 50, colors.softText, false),
             {0.5f, 1.0f}, {0.0f, topOffset - 215.0f}, {1000.0f, 80.0f});
}

void AddRingEmblem(Engine::Transform* parent, glm::vec2 position, float scale) {
  const Kit::Palette& colors = Kit::Colors();
  // The rings in the accent colours (the blue lifted to read on the night sky), and the
  // game's golden ball dropping onto them.
  const glm::vec4 ringColors[] = {colors.orange, colors.pink, Kit::Lighter(colors.blue, 0.25f)};
  // Steps downwards from the top ring: at scale 1.3 the offsets are 143, 0 and -143. Rings are 150
  // tall but 110 apart before scaling, so neighbours overlap by 40.
  for (int i = 0; i < 3; ++i) {
    Engine::UI::Image* image = Kit::Deco(parent, "Emblem Ring " + std::to_string(i), ringColors[i], Kit::Shape().ring);
    RectOf(image)->Place({0.5f, 0.5f}, position + glm::vec2(0.0f, (1 - i) * 110.0f * scale),
                         glm::vec2(420.0f, 150.0f) * scale);
  }
  Engine::UI::Image* ball = Kit::Deco(parent, "Emblem Ball", colors.gold, Kit::Shape().circle);
  RectOf(ball)->Place({0.5f, 0.5f}, position + glm::vec2(0.0f, 230.0f * scale), glm::vec2(90.0f) * scale);
}

namespace {

StartLook AddStartContent(Engine::Transform* root, const std::string& text) {
  const Kit::Palette& colors = Kit::Colors();
  AddTitle(root, -360.0f);
  AddRingEmblem(root, {0.0f, -60.0f}, 1.3f);

  Engine::UI::Image* track = Kit::Pill(root, "Progress Track", Kit::WithAlpha(colors.white, 0.18f), {0.5f, 0.0f},
                                       {0.0f, 560.0f}, {760.0f, 56.0f});
  StartLook look;
  look.fill = Kit::Deco(&track->transform(), "Progress Fill", colors.orange);
  look.fill->fillMethod = Engine::UI::FillMethod::Horizontal;
  look.fill->fillOrigin = Engine::UI::FillOrigin::Left;
  // Begins at the bar's last fill rather than at zero, so a start screen built later does not show
  // an empty bar first.
  look.fill->SetFillAmount(StartProgressBar::LastFill());
  // The 8-unit inset leaves a rim of the track visible: 56 high outside, 40 inside.
  RectOf(look.fill)->Stretch(8, 8, 8, 8);
  track->gameObject().AddComponent<StartProgressBar>()->fill = look.fill;

  look.message = Kit::Label(root, "Message", text, 52, colors.softText, false);
  Kit::Place(look.message, {0.5f, 0.0f}, {0.0f, 440.0f}, {960.0f, 90.0f});
  // Read at a glance on the dark end of the gradient: near-white, not a grey on navy.
  Kit::Place(Kit::Label(root, "Footer", "start.footer", 40,
                        Kit::WithAlpha(colors.white, 0.9f), false),
             {0.5f, 0.0f}, {0.0f, 120.0f}, {960.0f, 64.0f});
  return look;
}

}  // namespace

StartLook AddStartScreen(const std::string& canvasName, const std::string& message) {
  Engine::UI::Canvas* canvas = Kit::ScreenCanvas(canvasName);
  return AddStartContent(&canvas->transform(), message);
}

StartLook AddStartLook(Engine::Transform* parent, const std::string& message) {
  // Added before the content so that it is drawn behind it; the parent is the caller's own and may
  // have no backdrop.
  Engine::UI::Image* background = Kit::Deco(parent, "Background", Kit::Colors().white,
                                            Kit::VerticalGradient(Kit::Colors().screenTop, Kit::Colors().screenBottom));
  RectOf(background)->Stretch();
  return AddStartContent(parent, message);
}

}  // namespace App::Shell
