// The data-use consent panel: shown on a first start when the settings ask for it, never
// again once answered, its answer kept under "GDPR", and the way on to the next scene.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/runtime/GameObject.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/storage/PreferenceStore.h"
#include "services/AdsData.h"
#include "services/GDPRController.h"
#include "tests/support/ScopedPreferenceStore.h"

using Corvane::GDPRController;

namespace {

// Checks when the consent panel appears and what each kind of answer leaves behind. The
// constructor only registers the scenes; the builder runs when "Consent" is loaded and hands over
// whatever settings holds at that moment, so a test changes the settings before it calls Start. A
// load also points controller and panel at newly created objects. The store is declared before the
// runtime, so it is destroyed after it.
struct ConsentWorld {
  TestSupport::ScopedPreferenceStore store;
  Engine::Runtime runtime;
  std::shared_ptr<Corvane::AdsData> settings = std::make_shared<Corvane::AdsData>();
  GDPRController* controller = nullptr;
  Engine::GameObject* panel = nullptr;

  ConsentWorld() {
    settings->enableGDPR = true;
    runtime.RegisterScene("Consent", [this](Engine::Scene&) {
      panel = Engine::GameObject::Create("GDPR Panel");
      panel->SetActive(false);
      controller = Engine::GameObject::Create("GDPRController")->AddComponent<GDPRController>();
      controller->adsData = settings;
      controller->gdprPanel = panel;
      controller->nextScene = "Next";
    });
    runtime.RegisterScene("Next", [](Engine::Scene&) {});
  }
  ~ConsentWorld() { runtime.Shutdown(); }
  // A start of the app in the consent scene, and a few frames.
  void Start() {
    runtime.LoadSceneImmediately("Consent");
    for (int i = 0; i < 3; ++i) runtime.Tick(0.125);
  }
  std::string Active() { return runtime.ActiveScene().Name(); }
};

TEST(Consent, AskedOnTheFirstStartAndNeverAgain) {
  for (bool accept : {true, false}) {
    SCOPED_TRACE(accept);
    ConsentWorld world;
    // GetGDPRState is false both before an answer and after a refusal. ConsentFor tells the two
    // apart: its optional stays empty until there is an answer.
    EXPECT_FALSE(GDPRController::GetGDPRState());
    EXPECT_FALSE(GDPRController::ConsentFor(world.settings.get()).has_value());
    world.Start();
    EXPECT_EQ(world.Active(), "Consent");
    EXPECT_TRUE(world.panel->ActiveSelf());

    world.controller->SetGDPRState(accept);
    world.runtime.Tick(0.125);
    EXPECT_EQ(world.Active(), "Next");
    // The fallback of -1 keeps a missing key from passing for a stored refusal, which is 0.
    EXPECT_EQ(Engine::PreferenceStore::Current().GetInt(GDPRController::GDPR_KEY, -1), accept ? 1 : 0);
    EXPECT_EQ(GDPRController::GetGDPRState(), accept);
    EXPECT_EQ(GDPRController::ConsentFor(world.settings.get()), std::optional<bool>(accept));

    // The next start goes straight on.
    world.runtime.LoadSceneImmediately("Consent");
    // The reload built a new panel and world.panel now points at it, so this does not look at the
    // one answered above.
    EXPECT_FALSE(world.panel->ActiveSelf());
    world.runtime.Tick(0.125);
    EXPECT_EQ(world.Active(), "Next");
  }
}

TEST(Consent, SettingsThatAskNothingGoOnAtOnceAndMissingSettingsStay) {
  {
    ConsentWorld world;
    world.settings->enableGDPR = false;
    world.Start();
    EXPECT_EQ(world.Active(), "Next");
    EXPECT_FALSE(Engine::PreferenceStore::Current().HasKey(GDPRController::GDPR_KEY));
    // Settings that ask nothing count as consent, although no key was written.
    EXPECT_EQ(GDPRController::ConsentFor(world.settings.get()), std::optional<bool>(true));
  }
  {
    ConsentWorld world;
    world.settings = nullptr;
    // The capture has to exist before Start, because the message is logged while the scene starts.
    Engine::LogCapture log;
    world.Start();
    EXPECT_TRUE(log.Contains("[GDPRController]: Ads Data doesn't selected!"));
    EXPECT_EQ(world.Active(), "Consent");
  }
}

TEST(Consent, ARunWithNobodyAtTheScreenAnswersForItselfWithoutStoringIt) {
  ConsentWorld world;
  world.Start();
  world.controller->AnswerForThisRun(false);
  world.runtime.Tick(0.125);
  EXPECT_EQ(world.Active(), "Next");
  EXPECT_FALSE(Engine::PreferenceStore::Current().HasKey(GDPRController::GDPR_KEY));
  // The refusal is known although the key is absent, so code that needs the answer has to ask
  // ConsentFor and not read the store.
  EXPECT_EQ(GDPRController::ConsentFor(world.settings.get()), std::optional<bool>(false));
}

}  // namespace
