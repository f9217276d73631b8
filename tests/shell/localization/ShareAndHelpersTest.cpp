// Sharing (one share at a time, the one-second and focus waits, hidden share buttons) and the
// small interface helpers, on the runtime's manual clock.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/runtime/GameObject.h"
#include "platform/runtime/Random.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Image.h"
#include "services/BGPanelColorChanger.h"
#include "services/DeviceInfo.h"
#include "services/ShareController.h"
#include "services/WorldScreenScaler.h"
#include "tests/support/ScopedPreferenceStore.h"

using namespace Engine;
using Corvane::ShareController;

namespace {

constexpr double FRAME = 0.1;  // an exact tenth on the manual clock: ten frames are one second

// The share sheet as the chooser page would be: it records what it was asked to show.
class RecordingSheet : public Component, public Corvane::ShareSheet {
 public:
  void OpenShareSheet(const std::string& title, const std::string& content) override {
    opened.push_back(title + "|" + content);
  }
  std::vector<std::string> opened;
};

class Sharing : public ::testing::Test {
 protected:
  void SetUp() override {
    controller = GameObject::Create("ShareController")->AddComponent<ShareController>();
    controller->shareData.shareMessageAndroid = "Come and play";
    sheet = GameObject::Create("Sheet")->AddComponent<RecordingSheet>();
  }
  void TearDown() override { runtime.Shutdown(); }
  // Frames until the share has ended, at most `limit`.
  int FramesUntilDone(int limit = 100) {
    for (int frame = 1; frame <= limit; ++frame) {
      runtime.Tick(FRAME);
      if (!controller->IsProcessing()) return frame;
    }
    return -1;
  }

  TestSupport::ScopedPreferenceStore store;
  Runtime runtime;
  ShareController* controller = nullptr;
  RecordingSheet* sheet = nullptr;
};

TEST_F(Sharing, AShareOpensTheSheetAtTheEndOfTheFrameAndEndsAfterOneSecond) {
  ShareController::ShareMessage();
  EXPECT_TRUE(controller->IsProcessing());
  EXPECT_TRUE(sheet->opened.empty()) << "the sheet opens at the end of the frame";
  runtime.Tick(FRAME);
  ASSERT_EQ(sheet->opened, std::vector<std::string>{"Share|Come and play"});
  // Opened at the end of the first frame: one second of real time after it.
  EXPECT_EQ(FramesUntilDone(), 10);
}

TEST_F(Sharing, ASecondTapWhileSharingDoesNothing) {
  ShareController::ShareMessage();
  runtime.Tick(FRAME);
  for (int i = 0; i < 5; ++i) {
    ShareController::ShareMessage();
    runtime.Tick(FRAME);
  }
  EXPECT_EQ(sheet->opened.size(), 1u);
  FramesUntilDone();
  ShareController::ShareMessage();  // over: the next tap shares again
  runtime.Tick(FRAME);
  EXPECT_EQ(sheet->opened.size(), 2u);
}

TEST_F(Sharing, TheShareWaitsForTheFocusAndNeverEndsBeforeItsSecond) {
  struct Case {
    const char* name;
    int loseFocusAt;    // frame after the sheet opened (0: never)
    int regainFocusAt;  // frame after the sheet opened
    int endsAt;         // frames after the sheet opened
  };
  const std::vector<Case> cases = {
      {"the sheet never takes the focus", 0, 0, 10},
      {"back from the sheet before the second", 1, 4, 10},
      {"back from the chosen app after five seconds", 1, 50, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShareController::ShareMessage();
    runtime.Tick(FRAME);  // the sheet opens
    int frame = 0;
    while (controller->IsProcessing() && frame < 200) {
      ++frame;
      if (frame == c.loseFocusAt) runtime.SendApplicationFocus(false);
      if (frame == c.regainFocusAt) runtime.SendApplicationFocus(true);
      runtime.Tick(FRAME);
    }
    EXPECT_EQ(frame, c.endsAt);
  }
}

TEST_F(Sharing, TheSocialRoutineOnlyHoldsSharesForASecondOfGameTime) {
  controller->CallSocialShareRoutine("ignored");
  EXPECT_TRUE(controller->IsProcessing());
  runtime.SetTimeScale(0.0f);  // game time stands: the routine waits
  runtime.Advance(30, FRAME);
  EXPECT_TRUE(controller->IsProcessing());
  runtime.SetTimeScale(1.0f);
  EXPECT_EQ(FramesUntilDone(), 10);
  EXPECT_TRUE(sheet->opened.empty());
}

TEST_F(Sharing, ShareButtonsHideWhenSharingIsOffButTheMessageStillShares) {
  controller->shareData.isShareEnabled = false;
  GameObject* button = GameObject::Create("Share Button");
  auto* shareButton = button->AddComponent<Corvane::ShareButton>();
  EXPECT_FALSE(button->ActiveSelf());
  shareButton->ShareDefaultMessage();  // as the in-game share button does
  runtime.Tick(FRAME);
  EXPECT_EQ(sheet->opened.size(), 1u);

  controller->shareData.isShareEnabled = true;
  GameObject* shown = GameObject::Create("Another Share Button");
  shown->AddComponent<Corvane::ShareButton>();
  EXPECT_TRUE(shown->ActiveSelf());
}

// ---- small interface helpers ---------------------------------------------------------------------

TEST(InterfaceHelpers, APanelColourIsDrawnFromItsColours) {
  Runtime runtime;
  struct Case {
    std::vector<glm::u8vec4> colors;
    std::vector<glm::vec4> allowed;
  };
  const glm::vec4 authored{0.1f, 0.2f, 0.3f, 1.0f};
  const std::vector<Case> cases = {
      {{{255, 0, 0, 255}}, {{1, 0, 0, 1}}},                                    // one colour: always it
      {{{0, 255, 0, 255}, {0, 0, 255, 128}}, {{0, 1, 0, 1}, {0, 0, 1, 128 / 255.0f}}},  // one of the two
      {{}, {authored}},                                                         // none: the image keeps its own
  };
  for (const Case& c : cases) {
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
      Random::InitState(seed);
      auto* image = GameObject::Create("Panel")->AddComponent<UI::Image>();
      image->color = authored;
      image->gameObject().AddComponent<Corvane::BGPanelColorChanger>()->myColors = c.colors;
      runtime.Tick(FRAME);
      bool found = false;
      for (const glm::vec4& allowed : c.allowed) found = found || glm::all(glm::lessThan(glm::abs(image->color - allowed), glm::vec4(1e-4f)));
      EXPECT_TRUE(found) << c.colors.size() << " colours, seed " << seed;
    }
  }
  runtime.Shutdown();
}

TEST(InterfaceHelpers, TheScreenSizeIsKeptAndFollowsARotationFromTheNextFrame) {
  Runtime runtime;
  runtime.SetScreenSize(1080, 1920);
  auto* scaler = GameObject::Create("Scaler")->AddComponent<Corvane::WorldScreenScaler>();
  runtime.Tick(FRAME);
  EXPECT_EQ(scaler->CachedWidth, 1080);
  EXPECT_EQ(scaler->CachedHeight, 1920);
  runtime.SetScreenSize(1920, 1080);  // turned on its side
  EXPECT_EQ(scaler->CachedWidth, 1080);
  runtime.Tick(FRAME);
  EXPECT_EQ(scaler->CachedWidth, 1920);
  EXPECT_EQ(scaler->CachedHeight, 1080);
  runtime.Shutdown();
}

TEST(InterfaceHelpers, TheDesktopDescribesItsBuildLikeAReleaseWithoutAnAndroidLevel) {
  const Corvane::DeviceInfo info = Corvane::DeviceInfo::Current();
  EXPECT_EQ(info.CODENAME, "REL");
  EXPECT_FALSE(info.RELEASE.empty());
  EXPECT_EQ(info.SDK, 0);
}

}  // namespace
