// The interface kit: the icon atlas packs every icon once, in a region of its own holding the
// painted pixels; each theme's atlas is painted once per process; and the theme's gold reaches
// every page that shows gold, rendered offscreen (Mesa) with the real scenes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/SceneCatalog.h"
#include "app/scenes/ShellSceneParts.h"
#include "app/ui/Builders.h"
#include "app/ui/Flash.h"
#include "app/ui/IconAtlas.h"
#include "app/ui/Mirror.h"
#include "economy/CurrencyManager.h"
#include "economy/MyGameControllerScript.h"
#include "gameplay/UIController.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Renderer.h"
#include "platform/render/Texture.h"
#include "platform/render/Window.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Random.h"
#include "platform/runtime/Runtime.h"
#include "platform/storage/PreferenceStore.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/UiFactory.h"
#include "services/GameSettingsPrefs.h"
#include "shell/MyGameSystemController.h"
#include "tests/support/ScopedPreferenceStore.h"

namespace {

constexpr double FRAME = 1.0 / 60.0;

// The painted icon's alpha at (col, row), rows top-down.
int PaintedAlpha(const Kit::IconImage& image, int col, int row) {
  return image.rgba[(static_cast<std::size_t>(row) * image.size + col) * 4 + 3];
}

struct Region {
  int x, y, w, h;  // texture pixels, origin bottom-left
};

Region RegionOf(const Engine::UI::Sprite& sprite) {
  const float w = static_cast<float>(sprite.texture->Width()), h = static_cast<float>(sprite.texture->Height());
  return {static_cast<int>(sprite.uvRect.x * w + 0.5f), static_cast<int>(sprite.uvRect.y * h + 0.5f),
          static_cast<int>((sprite.uvRect.z - sprite.uvRect.x) * w + 0.5f),
          static_cast<int>((sprite.uvRect.w - sprite.uvRect.y) * h + 0.5f)};
}

TEST(IconAtlas, EveryIconSitsInItsOwnPaddedRegionWithItsPaintedPixels) {
  const Kit::Palette palette;
  Kit::IconAtlas atlas(palette);
  const auto& texture = atlas.AtlasTexture();
  ASSERT_NE(texture, nullptr);
  std::vector<Region> regions;
  for (int i = 0; i < Kit::ICON_COUNT; ++i) {
    const auto id = static_cast<Kit::IconId>(i);
    const auto& sprite = atlas.Get(id);
    ASSERT_NE(sprite, nullptr) << "icon " << i;
    EXPECT_EQ(sprite->texture, texture) << "icon " << i << " is not in the atlas";
    const Region r = RegionOf(*sprite);
    EXPECT_EQ(r.w, Kit::IconSize(id)) << "icon " << i;
    EXPECT_EQ(r.h, Kit::IconSize(id)) << "icon " << i;
    EXPECT_GE(r.x, Kit::IconAtlas::PADDING);
    EXPECT_GE(r.y, Kit::IconAtlas::PADDING);
    EXPECT_LE(r.x + r.w + Kit::IconAtlas::PADDING, texture->Width());
    EXPECT_LE(r.y + r.h + Kit::IconAtlas::PADDING, texture->Height());
    // Padded apart from every other region: bilinear sampling never reaches a neighbour.
    for (std::size_t j = 0; j < regions.size(); ++j) {
      const Region& o = regions[j];
      const int p = Kit::IconAtlas::PADDING;
      const bool apart = r.x >= o.x + o.w + p || o.x >= r.x + r.w + p || r.y >= o.y + o.h + p || o.y >= r.y + r.h + p;
      EXPECT_TRUE(apart) << "icons " << i << " and " << j << " touch";
    }
    regions.push_back(r);
    // The region holds the painted icon, the right way up (texture rows count from the bottom).
    const Kit::IconImage painted = Kit::PaintIcon(id, palette);
    int opaque = 0;
    for (int row = 0; row < painted.size; row += 7) {
      for (int col = 0; col < painted.size; col += 7) {
        const int alpha =
            static_cast<int>(texture->GetPixel(r.x + col, r.y + painted.size - 1 - row).a * 255.0f + 0.5f);
        ASSERT_NEAR(alpha, PaintedAlpha(painted, col, row), 1) << "icon " << i << " at " << col << "," << row;
        opaque += alpha > 128;
      }
    }
    EXPECT_GT(opaque, 0) << "icon " << i << " is blank";
  }
  // The padding ring around an icon is clear.
  const Region coin = RegionOf(*atlas.Get(Kit::IconId::Coin));
  for (int x = coin.x - 1; x <= coin.x + coin.w; ++x) {
    EXPECT_EQ(texture->GetPixel(x, coin.y - 1).a, 0.0f);
    EXPECT_EQ(texture->GetPixel(x, coin.y + coin.h).a, 0.0f);
  }
}

TEST(UiKit, PaintsEachThemesAtlasOncePerProcessWithTheCoinInTheThemesGold) {
  Engine::Runtime runtime;
  Kit::UiKit& kit = Kit::UiKit::Current();
  const Engine::UI::SpritePtr first = Kit::IconSprite(Kit::IconId::Coin);
  EXPECT_EQ(Kit::IconSprite(Kit::IconId::Coin), first);
  EXPECT_EQ(Kit::IconSprite(Kit::IconId::Gear)->texture, first->texture);
  const Engine::UI::SpritePtr card = Kit::Shape().card;
  EXPECT_EQ(Kit::Shape().card, card);

  // The coin's centre pixel, under its raised star, is a shade of the gold.
  auto coinCentre = [] {
    const auto& sprite = Kit::IconSprite(Kit::IconId::Coin);
    const Region r = RegionOf(*sprite);
    return sprite->texture->GetPixel(r.x + r.w / 2, r.y + r.h / 2);
  };
  const glm::vec4 goldCentre = coinCentre();
  EXPECT_GT(goldCentre.r, goldCentre.b + 0.3f);

  {
    // Another runtime of the process (the level checker makes one per level) paints nothing again.
    Engine::Runtime second;
    EXPECT_EQ(Kit::IconSprite(Kit::IconId::Coin), first);
    EXPECT_EQ(Kit::Shape().card, card);
  }

  Kit::Theme teal = Kit::Theme::Default();
  teal.palette.gold = {0.1f, 0.7f, 0.8f, 1.0f};
  kit.SetTheme(teal);
  EXPECT_EQ(Kit::Colors().gold, teal.palette.gold);
  EXPECT_NE(Kit::IconSprite(Kit::IconId::Coin), first);
  const glm::vec4 tealCentre = coinCentre();
  EXPECT_GT(tealCentre.b, tealCentre.r + 0.3f);
}

TEST(Flash, SwellsAndFlashesWhenTheWatchedCountDropsNeverOnARise) {
  Engine::Runtime runtime;
  Engine::UI::Canvas* canvas = Engine::UI::CreateCanvas("Canvas");
  Engine::UI::Image* pill =
      Kit::Pill(&canvas->transform(), "Lives", Kit::Colors().hudPill, {0.5f, 0.5f}, {0.0f, 0.0f}, {300, 90});
  int lives = 5, drops = 0;
  auto* flash = pill->gameObject().AddComponent<Kit::Flash>();
  flash->graphic = pill;
  flash->count = [&lives] { return lives; };
  flash->onDrop = [&drops] { ++drops; };
  runtime.Advance(3, FRAME);
  EXPECT_FALSE(flash->Running());
  struct Step {
    int lives;
    bool flashes;
  };
  for (const Step& step : {Step{4, true}, Step{4, false}, Step{5, false}, Step{2, true}, Step{5, false}}) {
    SCOPED_TRACE("lives " + std::to_string(step.lives));
    const int before = drops;
    lives = step.lives;
    runtime.Tick(FRAME);
    EXPECT_EQ(drops - before, step.flashes ? 1 : 0);
    EXPECT_EQ(flash->Running(), step.flashes);
    if (step.flashes) {
      runtime.Advance(6, FRAME);  // near the peak: bigger and redder than at rest
      EXPECT_GT(pill->transform().LocalScale().x, 1.1f);
      EXPECT_GT(pill->color.r, Kit::Colors().hudPill.r + 0.3f);
    }
    runtime.Advance(40, FRAME);  // over in well under a second of game time
    EXPECT_FALSE(flash->Running());
    EXPECT_EQ(pill->transform().LocalScale().x, 1.0f);
    EXPECT_EQ(pill->color, Kit::Colors().hudPill);
  }
}

// ---- the gold on every page -------------------------------------------------------------------

Engine::Window& SharedWindow() {
  static Engine::Window* window = [] {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    auto* w = new Engine::Window();  // one GL context for the process
    Engine::WindowSettings settings;
    settings.width = 540;
    settings.height = 960;
    settings.vsync = false;
    settings.headless = true;
    w->Open(settings);
    return w;
  }();
  return *window;
}

// A page of the game: how to open it over the built scene, and what its gold looks like on
// screen (a flat fill shows the gold itself; a tinted well shows the gold over the card).
struct PageCase {
  const char* name;
  std::function<void(Engine::Runtime&)> open;
  std::function<glm::vec3(const Kit::Palette&)> goldOnScreen;
  int minPixels;  // at 540 x 960
};

glm::vec3 Gold(const Kit::Palette& p) { return glm::vec3(p.gold); }

UIController& Hud(Engine::Runtime& runtime) { return *runtime.FindObjectOfType<UIController>(true); }
MyGameControllerScript& Economy() { return *MyGameControllerScript::instance; }

const std::vector<PageCase>& GamePages() {
  static const std::vector<PageCase> pages{
      {"play HUD (coin pill)", [](Engine::Runtime&) {}, Gold, 150},
      {"win panel (badge)", [](Engine::Runtime& r) { Hud(r).winPanel->SetActive(true); }, Gold, 5000},
      {"game over (best pill)",
       [](Engine::Runtime& r) {
         Hud(r).gameOverPanel->SetActive(true);
         Hud(r).defaultGameOverPanel->SetActive(true);
       },
       [](const Kit::Palette& p) { return glm::mix(glm::vec3(p.card), glm::vec3(p.gold), 0.22f); }, 5000},
      {"lucky wheel (title, rim)", [](Engine::Runtime&) { Economy().LuckyWheel->SetActive(true); }, Gold, 4000},
      {"big reward (title, coins)", [](Engine::Runtime&) { Economy().BigRewardCurrencyPage->SetActive(true); }, Gold,
       5000},
      {"shop (title, reward)", [](Engine::Runtime&) { Economy().ShopPanelHolder->SetActive(true); }, Gold, 2500},
  };
  return pages;
}

class ThemeGold : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!SharedWindow().IsOpen()) GTEST_SKIP() << "no offscreen GL context";
    store.Use(Engine::PreferenceStore::OpenInMemory());
    // A player who accepted the data-use screen: it would cover every page.
    store->SetBool(MyGameSystemController::DATA_CONCENT_KEY, true);
    Corvane::GameSettingsPrefs::Reload();
  }
  void TearDown() override { store.Reset(); }

  std::unique_ptr<Engine::Runtime> NewRuntime(const Kit::Theme& theme) {
    Engine::Random::InitState(7);
    auto runtime = std::make_unique<Engine::Runtime>();
    runtime->SetScreenSize(540, 960);
    App::RegisterCatalogScenes(*runtime);
    Engine::RenderSystem::Install(*runtime, SharedWindow(), false);
    Kit::UiKit::Current().SetTheme(theme);  // before any page is built
    return runtime;
  }
  static void Close(std::unique_ptr<Engine::Runtime>& runtime) {
    runtime->Shutdown();
    runtime.reset();
  }

  // Draws the frame and counts the pixels close to `color`.
  static int Pixels(Engine::Runtime& runtime, glm::vec3 color) {
    runtime.Tick(FRAME);
    Engine::RenderSystem::DrawFrame(runtime, SharedWindow().DrawableWidth(), SharedWindow().DrawableHeight());
    if (const char* dir = std::getenv("RINGFALL_SCREENSHOT_DIR"); dir && *dir) {
      static int shot = 0;
      SharedWindow().Screenshot(std::string(dir) + "/theme-gold-" + std::to_string(shot++) + ".png");
    }
    int width = 0, height = 0;
    const std::vector<uint8_t> rgba = SharedWindow().ReadPixels(width, height);
    int close = 0;
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
      glm::vec3 px(rgba[i] / 255.0f, rgba[i + 1] / 255.0f, rgba[i + 2] / 255.0f);
      if (glm::length(px - color) < 0.06f) ++close;
    }
    return close;
  }

  // Pixels of each game page, opened one at a time over the game scene built with `theme`.
  std::vector<int> GamePagePixels(const Kit::Theme& theme, const Kit::Palette& lookFor) {
    auto runtime = NewRuntime(theme);
    runtime->LoadSceneImmediately("Game");
    runtime->Tick(FRAME);
    std::vector<int> counts;
    for (const PageCase& page : GamePages()) {
      // Only this page over the game: the pages the economy opens at the start are closed.
      for (Engine::GameObject* open :
           {Economy().ChallengePage, Economy().LoadingScreen, Economy().LuckyWheel, Economy().BigRewardCurrencyPage,
            Economy().ShopPanelHolder, Hud(*runtime).winPanel, Hud(*runtime).gameOverPanel})
        open->SetActive(false);
      page.open(*runtime);
      counts.push_back(Pixels(*runtime, page.goldOnScreen(lookFor)));
    }
    Close(runtime);
    return counts;
  }

  // The start screen's title and emblem on the screen gradient.
  int StartScreenPixels(const Kit::Theme& theme, const Kit::Palette& lookFor) {
    auto runtime = NewRuntime(theme);
    runtime->RegisterScene("Title", [](Engine::Scene&) {
      Engine::UI::Canvas* canvas = Kit::ScreenCanvas("Start Canvas");
      App::Shell::AddTitle(&canvas->transform(), -360.0f);
      App::Shell::AddRingEmblem(&canvas->transform(), {0.0f, -60.0f}, 1.3f);
    });
    runtime->LoadSceneImmediately("Title");
    const int count = Pixels(*runtime, Gold(lookFor));
    Close(runtime);
    return count;
  }

  TestSupport::ScopedPreferenceStore store{nullptr};
};

TEST_F(ThemeGold, AnotherGoldShowsOnEveryPageThatUsesGold) {
  const Kit::Theme standard = Kit::Theme::Default();
  Kit::Theme magenta = standard;
  magenta.palette.gold = {0.85f, 0.10f, 0.85f, 1.0f};  // a colour no page uses otherwise

  // With the standard theme the magenta is nowhere; with the magenta theme it is where the
  // gold was.
  const std::vector<int> before = GamePagePixels(standard, magenta.palette);
  const std::vector<int> after = GamePagePixels(magenta, magenta.palette);
  const std::vector<int> standardGold = GamePagePixels(standard, standard.palette);
  ASSERT_EQ(after.size(), GamePages().size());
  for (std::size_t i = 0; i < GamePages().size(); ++i) {
    const PageCase& page = GamePages()[i];
    EXPECT_GE(standardGold[i], page.minPixels) << page.name << ": the standard gold is not on the page";
    EXPECT_LT(before[i], 10) << page.name;
    EXPECT_GE(after[i], page.minPixels) << page.name << ": the theme's gold did not reach the page";
  }
  EXPECT_LT(StartScreenPixels(standard, magenta.palette), 10);
  EXPECT_GE(StartScreenPixels(magenta, magenta.palette), 1000) << "start screen (emblem ball)";
}

// ---- one coin balance on every page --------------------------------------------------------------

using BalancePills = ThemeGold;

TEST_F(BalancePills, EveryFullScreenPageShowsTheHudsBalanceAndCountsWithItAfterACredit) {
  auto runtime = NewRuntime(Kit::Theme::Default());
  runtime->LoadSceneImmediately("Game");
  runtime->Tick(FRAME);
  CurrencyManager* hud = runtime->FindObjectOfType<CurrencyManager>(true);
  ASSERT_NE(hud, nullptr);
  ASSERT_NE(hud->coinCurrencyText, nullptr);
  hud->UpdateCurrencyText("CO", 100, 100);  // the balance the backend last returned
  runtime->Tick(FRAME);

  struct Page {
    const char* name;
    Engine::GameObject* object;
  };
  const Page pages[] = {{"lucky wheel", Economy().LuckyWheel},
                        {"big reward", Economy().BigRewardCurrencyPage},
                        {"shop", Economy().ShopPanelHolder}};
  for (const Page& page : pages) {
    SCOPED_TRACE(page.name);
    for (const Page& other : pages) other.object->SetActive(false);
    for (Engine::GameObject* open : {Economy().ChallengePage, Economy().LoadingScreen}) open->SetActive(false);
    page.object->SetActive(true);
    runtime->Tick(FRAME);
    // The page's own pill, on the page (so over it), built by the kit.
    Engine::UI::Text* shown = nullptr;
    for (Kit::MirrorText* mirror : runtime->FindObjectsOfType<Kit::MirrorText>(true))
      if (mirror->target->gameObject().ActiveInHierarchy()) shown = mirror->target;
    ASSERT_NE(shown, nullptr) << "no coin balance on the page";
    EXPECT_EQ(shown->GetComponentInParent<Engine::UI::Canvas>(), hud->coinCurrencyText->GetComponentInParent<Engine::UI::Canvas>());
    EXPECT_EQ(shown->GetText(), "100");

    // A credit: the backend client hands the old and new balance to the HUD's counter.
    hud->UpdateCurrencyText("CO", 100, 160);
    // The counter writes its label once a frame has been drawn, so what a frame draws on the HUD
    // is the label as it stood when the frame began: the page's pill draws the same.
    for (int frame = 0; frame < 130; ++frame) {
      const std::string onHud = hud->coinCurrencyText->GetText();
      runtime->Tick(FRAME);
      ASSERT_EQ(shown->GetText(), onHud) << "frame " << frame;
    }
    EXPECT_EQ(hud->coinCurrencyText->GetText(), "160");
    runtime->Tick(FRAME);
    EXPECT_EQ(shown->GetText(), "160");
    hud->UpdateCurrencyText("CO", 100, 100);
    runtime->Advance(130, FRAME);
  }
  Close(runtime);
}

}  // namespace
