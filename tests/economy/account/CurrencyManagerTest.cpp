// The coin label's count, frame by frame on the manual clock.
#include "economy/CurrencyManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/runtime/GameObject.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiFactory.h"

namespace {

// The fixture advances the clock by this step; 60 steps make one second and 120 make the two
// seconds a count lasts.
constexpr double FRAME = 1.0 / 60.0;

// `shown` is the label's text and not a number, so a change in formatting fails a case as surely
// as a wrong value.
struct CountCase {
  int from, to;
  float elapsed;
  const char* shown;
};

// The value moves linearly over two seconds and is floored in both directions. Going up, 1200 to
// 1250 at 1.99 s gives 1200 + 50 * 0.995 = 1249.75, shown as 1249. Going down, 1000 to 700 at
// 1.999 s gives 700.15, so 700 appears just before the end. Elapsed times past 2 s stay at the end
// value.
TEST(CurrencyManagerCount, ShowsTheFloorOfTheLinearValueThenTheExactEnd) {
  // 16777217 is 2^24 + 1, the first whole number a float cannot hold; an end value passed through
  // a float would show 16777216.
  const CountCase cases[] = {
      {1200, 1250, 0.0f, "1200"},  {1200, 1250, 1.0f, "1225"}, {1200, 1250, 1.99f, "1249"},
      {1200, 1250, 2.0f, "1250"},  {1200, 1250, 7.5f, "1250"}, {1000, 700, 0.0f, "1000"},
      {1000, 700, 0.5f, "925"},    {1000, 700, 1.0f, "850"},   {1000, 700, 1.999f, "700"},
      {1000, 700, 2.0f, "700"},    {5, 5, 0.0f, "5"},          {5, 5, 1.0f, "5"},
      {0, 16777217, 2.0f, "16777217"},  // the end is the exact balance, not a float
      {-20, 20, 1.0f, "0"},
  };
  for (const CountCase& c : cases)
    EXPECT_EQ(CurrencyManager::CountText(c.from, c.to, c.elapsed), c.shown)
        << c.from << " -> " << c.to << " at " << c.elapsed << " s";
}

class CurrencyManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The lambda runs when the scene is loaded and fills `label` and `display` through `this`, so
    // neither can be used before LoadSceneImmediately.
    runtime.RegisterScene("Game", [this](Engine::Scene&) {
      Engine::UI::Canvas* canvas = Engine::UI::CreateCanvas("Canvas");
      label = Engine::UI::CreateText(&canvas->transform(), "Coins", "scene text", 60.0f, glm::vec4(1.0f));
      display = Engine::GameObject::Create("CurrencyManager")->AddComponent<CurrencyManager>();
      display->coinCurrencyText = label;
    });
    runtime.LoadSceneImmediately("Game");
    runtime.Advance(1, FRAME);
  }

  // The label after each of `frames` frames.
  std::vector<std::string> Record(int frames) {
    std::vector<std::string> shown;
    for (int i = 0; i < frames; ++i) {
      // The text is read after the frame, so entry i holds the label after i + 1 frames.
      runtime.Advance(1, FRAME);
      shown.push_back(label->GetText());
    }
    return shown;
  }

  Engine::Runtime runtime;
  // Both pointers are set by the scene builder and refer to objects the fixture never deletes.
  Engine::UI::Text* label = nullptr;
  CurrencyManager* display = nullptr;
};

TEST_F(CurrencyManagerTest, CountsUpOverTwoSecondsFromTheOldBalance) {
  display->UpdateCurrencyText("CO", 1200, 1250);
  EXPECT_EQ(label->GetText(), "1200") << "the first step runs at once";
  std::vector<std::string> shown = Record(150);
  int previous = 1200;
  // -1 means the end was not reached; if it stays so, the lower bound of 118 below fails too.
  int framesToEnd = -1;
  for (int i = 0; i < static_cast<int>(shown.size()); ++i) {
    int value = std::stoi(shown[i]);
    EXPECT_GE(value, previous) << "frame " << i;
    EXPECT_LE(value, 1250) << "frame " << i;
    if (value == 1250 && framesToEnd < 0) framesToEnd = i + 1;
    previous = value;
  }
  // 2 seconds of 1/60 s frames, give or take the float sum of the frame times.
  EXPECT_GE(framesToEnd, 118);
  EXPECT_LE(framesToEnd, 121);
  // Entry 59 follows 60 frames, where the exact value is 1225. Frame times summed as floats can
  // fall just short of one second, and the floor then gives 1224.
  int halfWay = std::stoi(shown[59]);  // after one second
  EXPECT_TRUE(halfWay == 1224 || halfWay == 1225) << halfWay;
  EXPECT_EQ(shown.back(), "1250");
}

TEST_F(CurrencyManagerTest, CountsDownAfterAPurchase) {
  display->UpdateCurrencyText("CO", 1000, 700);
  EXPECT_EQ(label->GetText(), "1000");
  // 130 frames are about 2.17 s, enough to pass the end of the count.
  std::vector<std::string> shown = Record(130);
  int previous = 1000;
  for (const std::string& text : shown) {
    int value = std::stoi(text);
    EXPECT_LE(value, previous);
    EXPECT_GE(value, 700);
    previous = value;
  }
  // Entry 30 follows 31 frames, about 0.52 s, where the value is near 922: already moving, but not
  // yet at the halfway value of 850.
  EXPECT_LT(std::stoi(shown[30]), 1000);
  EXPECT_GT(std::stoi(shown[30]), 850);
  EXPECT_EQ(shown.back(), "700");
}

TEST_F(CurrencyManagerTest, EqualStartAndEndShowTheValueFromTheFirstFrame) {
  display->UpdateCurrencyText("CO", 640, 640);
  EXPECT_EQ(label->GetText(), "640");
  for (const std::string& text : Record(130)) EXPECT_EQ(text, "640");
}

// The scene's own text has to survive, which shows that the label is not written even once for
// this currency.
TEST_F(CurrencyManagerTest, OtherCurrenciesChangeNothing) {
  display->UpdateCurrencyText("RS", 0, 100);
  EXPECT_EQ(label->GetText(), "scene text");
  for (const std::string& text : Record(10)) EXPECT_EQ(text, "scene text");
}

TEST_F(CurrencyManagerTest, ALaterCountDoesNotStopAnEarlierOneAndEndsLast) {
  display->UpdateCurrencyText("CO", 0, 100);
  Record(60);  // one second into the first count
  display->UpdateCurrencyText("CO", 500, 600);
  std::vector<std::string> shown = Record(150);
  // Both write every frame until the first ends (at about 2 s); the later one writes last in
  // each frame, so the label follows it and keeps its end value.
  EXPECT_EQ(shown.back(), "600");
  // In its last second the first count runs from about 50 up to 100, so nearly any value of its
  // own left on the label would fall below this bound.
  for (const std::string& text : shown) EXPECT_GE(std::stoi(text), 100);
}

TEST_F(CurrencyManagerTest, CountingFollowsGameTimeAndStandsStillWhenPaused) {
  display->UpdateCurrencyText("CO", 0, 200);
  runtime.SetTimeScale(0.0f);
  // The count gains 200 / 2 / 60 = 1.67 per frame. A limit of 2 therefore tolerates one frame's
  // step but not two, which would show 3. Unpaused, 300 frames would have finished the count.
  for (const std::string& text : Record(300)) EXPECT_LE(std::stoi(text), 2) << "paused game time";
  runtime.SetTimeScale(1.0f);
  // 125 frames are about 2.08 s, so the count finishes even if no time had passed for it before
  // the pause.
  EXPECT_EQ(Record(125).back(), "200");
}

}  // namespace
