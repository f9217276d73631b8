// Cash-out in the real game: the real scenes and start-up modules with the embedded local
// backend on a loopback port (its title file giving the player a starting balance), the
// player's taps and typing pushed as pointer and text events, the manual clock frame by frame.
// The backend's own records (ledger, inventory, payouts) are read from its SQLite file, and the
// operator's reject is the real command's code. Screenshots of the pages go to
// $RINGFALL_SCREENSHOT_DIR (default /tmp/ringfall-cashout-shots).

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/AppModules.h"
#include "app/AppOptions.h"
#include "app/AppRunner.h"
#include "app/SceneCatalog.h"
#include "economy/MyPlayfabAPI.h"
#include "monetization/IpAddressLocater.h"
#include "monetization/PayoutDelivery.h"
#include "monetization/RedeemCurrencyScript.h"
#include "platform/device/ServiceSettings.h"
#include "platform/net/HttpService.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Window.h"
#include "platform/runtime/Content.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Random.h"
#include "platform/runtime/Runtime.h"
#include "platform/storage/PreferenceStore.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiFactory.h"
#include "server/PayoutStore.h"
#include "server/Sqlite.h"
#include "economy/CoinOutbox.h"
#include "monetization/PayoutOutbox.h"
#include "tests/monetization/cashout/AnswerDroppingProxy.h"
#include "tests/support/OffscreenWindow.h"
#include "tests/support/ScopedPreferenceStore.h"
#include "tests/support/ScreenshotFixture.h"

namespace {

// Frame limits in the tests read as time on the manual clock: 60 frames are one second, 3000 are
// fifty.
constexpr double FRAME = 1.0 / 60.0;

// The same 540 by 960 is given to the runtime and to Canvas::Rebuild, so screenshots and tap
// positions share one layout.
Engine::Window& SharedWindow() { return TestSupport::OffscreenWindow(540, 960); }

std::filesystem::path ShotDir() { return TestSupport::ScreenshotDir("ringfall-cashout-shots"); }

// A loopback port nothing listens on (taken from the system, then let go).
int DeadPort() {
  // The port field stays zero, so bind() lets the system pick a free port and getsockname() tells
  // which one. The socket never listens and is closed at once, so a connection to that port is
  // refused.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  int port = 9;  // discard: refused on a machine without it
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  if (fd >= 0) ::close(fd);
  return port;
}

// A fresh data folder with a copy of the content whose title file starts every player with
// `coins`; it goes with the object.
struct GameFolder {
  GameFolder(const std::string& name, int coins) {
    path = std::filesystem::temp_directory_path() / ("ringfall-cashout-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path / "data");
    std::filesystem::copy(std::filesystem::path(RINGFALL_SOURCE_DIR) / "content", path / "content",
                          std::filesystem::copy_options::recursive);
    auto titleFile = path / "content/backend/title.json";
    nlohmann::json title = nlohmann::json::parse(std::ifstream(titleFile));
    for (auto& currency : title["currencies"])
      if (currency["code"] == "CO") currency["initialBalance"] = coins;
    std::ofstream(titleFile) << title.dump(2);
  }
  ~GameFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path path;
};

class CashOutGame;
// Runs after the start-up modules, before the start scene opens (the backend client is made
// there): a test can put something between the game and its backend.
using BeforeStartScene = std::function<void(CashOutGame&)>;

// The app's start-up in a data folder: a fresh one (the game's own), or the folder of an
// earlier start, as the same player starting the game again.
class CashOutGame {
 public:
  CashOutGame(const std::string& name, int coins)
      : ownFolder(std::make_unique<GameFolder>(name, coins)), folder(ownFolder->path) {
    Start({});
  }
  explicit CashOutGame(const GameFolder& existing, const BeforeStartScene& before = {}) : folder(existing.path) {
    Start(before);
  }
  ~CashOutGame() {
    runtime->Shutdown();
    runtime.reset();
    store->Flush();
    store.Reset();
    Engine::ServiceSettings::ResetCurrent();
    Engine::Content::SetRoot({});
  }

  void Start(const BeforeStartScene& before) {
    Engine::Content::SetRoot(folder / "content");
    unsetenv("RINGFALL_ADS");
    store.Use(Engine::PreferenceStore::Open(folder / "data" / App::PREFERENCES_FILE));
    Engine::ServiceSettings::ResetCurrent();
    Engine::Random::InitState(7);
    runtime = std::make_unique<Engine::Runtime>();
    runtime->SetScreenSize(540, 960);
    App::RegisterCatalogScenes(*runtime);
    options.noRender = true;
    options.dataDir = folder / "data";
    App::RunAppModules(*runtime, options);
    // Retry waits go by the test's manual clock, frame by frame (the loopback backend's answers
    // are awaited each frame, so no time-out needs the wall clock).
    Engine::HttpService::Of(*runtime).SetClock({});
    if (before) before(*this);
    runtime->LoadSceneImmediately("StartScene");
  }

  void Frame() {
    runtime->Tick(FRAME);
    Engine::HttpService::Of(*runtime).Client().WaitAll(10.0);
  }
  bool FramesUntil(const std::function<bool()>& done, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
      if (done()) return true;
      Frame();
    }
    return done();
  }
  // Start-up, login and the game scene, then the challenge page closed as a player closes it.
  bool Play() {
    if (!FramesUntil([&] { return runtime->ActiveScene().Name() == "Game"; }, 3000)) return false;
    // The shop's warm-up shows the loading screen for a moment (1.5 s) first.
    Frames(120);
    if (!FramesUntil([&] { return !Shows("Loading Screen"); }, 600)) return false;
    // The first start asks about data use first; the player answers it.
    if (Shows("Data Use Continue Button")) Tap("Data Use Continue Button");
    // A new challenge (the first start) greets the player with its page; a player coming back
    // with lives left goes on without it.
    if (Shows("Play Button")) Tap(Find<Engine::UI::Button>("Play Button"));
    Frames(10);
    return !Shows("Challenge Page") && Paypal() && Paytm();
  }
  void Frames(int count) {
    for (int i = 0; i < count; ++i) Frame();
  }

  // An object that is inactive, or under an inactive parent, counts as not found, so a test can
  // only reach what the player could see.
  template <typename T>
  T* Find(const std::string& name) const {
    Engine::GameObject* object = runtime->Find(name);
    return object && object->ActiveInHierarchy() ? object->GetComponent<T>() : nullptr;
  }
  bool Shows(const std::string& name) const {
    Engine::GameObject* object = runtime->Find(name);
    return object && object->ActiveInHierarchy();
  }
  PaypalRedeemCurrencyScript* Paypal() const { return runtime->FindObjectOfType<PaypalRedeemCurrencyScript>(); }
  PaytmRedeemCurrencyScript* Paytm() const { return runtime->FindObjectOfType<PaytmRedeemCurrencyScript>(); }

  // A press and release at the centre of the control, as the window reports a finger.
  void Tap(const Engine::Component* control) {
    // A fatal assertion leaves only this function. The test is marked as failed but runs on, so
    // later failures may just follow from a missing control.
    ASSERT_NE(control, nullptr);
    auto* canvas = control->GetComponentInParent<Engine::UI::Canvas>();
    ASSERT_NE(canvas, nullptr);
    // A page may have opened since the last layout, so the canvas is laid out again before the
    // corners are read.
    canvas->Rebuild(540, 960);
    auto corners = Engine::UI::RectOf(control)->ScreenCorners();
    glm::vec2 centre = (corners[0] + corners[1] + corners[2] + corners[3]) * 0.25f;
    // Both events are queued before the single frame below, so the press and the release are
    // handled in the same tick.
    for (auto type : {Engine::PointerEvent::Type::Down, Engine::PointerEvent::Type::Up}) {
      Engine::PointerEvent event;
      event.type = type;
      // The corners are measured from the bottom of the screen and pointer events from the top, so
      // y is turned over: a centre at 200 is sent as 760.
      event.position = {centre.x, 960.0f - centre.y};
      runtime->Input().Push(event);
    }
    Frame();
  }
  void Tap(const std::string& name) { Tap(Find<Engine::UI::RectTransform>(name)); }
  // Focuses the field with a tap and types `text` into it, then taps outside it.
  void Type(const std::string& field, const std::string& text) {
    // The text is added to what the field already holds: typing "!" after "Asha" gives "Asha!". To
    // start from an empty field, a test closes the panel and opens it again.
    Tap(field);
    runtime->Input().Push(Engine::TextInputEvent{text});
    Frame();
  }
  // The key carries no target, so it goes to the field that has the focus; tap that field first.
  void Backspace() {
    Engine::KeyEvent key;
    key.key = Engine::KeyEvent::Key::Backspace;
    runtime->Input().Push(key);
    Frame();
  }
  // Chooses option `index` of the drop-down as a finger does: open it, tap the option.
  void Choose(const std::string& dropdown, int index) {
    auto* list = Find<Engine::UI::Dropdown>(dropdown);
    ASSERT_NE(list, nullptr);
    Tap(dropdown);
    // The option buttons are read after the tap that opens the list, and the index is checked
    // against them before one is used.
    auto items = list->ItemButtons();
    ASSERT_GT(items.size(), static_cast<size_t>(index));
    Tap(items[static_cast<size_t>(index)]);
  }
  // The method is the prefix of the control names, "PayPal" or "Paytm", and the chooser page is
  // passed on the way. The game must be showing the cash-out button.
  void OpenPanel(const std::string& method) {
    Tap("Cash Out Button");
    Tap(method + " Button");
  }
  // The marker for a missing or hidden text differs from an empty string, so a failed comparison
  // shows which of the two it was.
  std::string TextOf(const std::string& name) const {
    auto* text = Find<Engine::UI::Text>(name);
    return text ? text->GetText() : "<hidden>";
  }
  // A button that is hidden or missing counts as disabled, so a true result also proves that the
  // panel is open.
  bool RedeemEnabled(const std::string& method) const {
    auto* button = Find<Engine::UI::Button>(method + " Redeem Button");
    return button && button->Interactable();
  }

  std::filesystem::path BackendData() const { return folder / "data" / "backend"; }
  // Empty while there is no API object. Tests that look up backend rows by this id need the login
  // to be over, which Play() waits for.
  std::string PlayFabId() const { return MyPlayfabAPI::instance ? MyPlayfabAPI::instance->GetPlayfabId() : ""; }

  bool Shot(const std::string& name) {
    Engine::Window& window = SharedWindow();
    // Without a window there is just no picture. The tests ignore the result, so they also pass on
    // a machine that cannot open one.
    if (!window.IsOpen()) return false;
    Engine::RenderSystem::DrawFrame(*runtime, window.DrawableWidth(), window.DrawableHeight());
    return window.Screenshot((ShotDir() / (name + ".png")).string());
  }

  std::unique_ptr<GameFolder> ownFolder;
  std::filesystem::path folder;
  TestSupport::ScopedPreferenceStore store{nullptr};
  std::unique_ptr<Engine::Runtime> runtime;
  App::AppOptions options;
};

// The fields are filled by position in Payouts(), texts first and numbers last, so their order
// must match the columns of its SELECT.
struct PayoutRow {
  std::string method, fullName, account, itemId, country, requestedAt, gameName, status, playFabId;
  int64_t amount = 0, coins = 0;
};

// The file is opened anew for each call, so the rows are what the backend has stored by then,
// oldest first.
std::vector<PayoutRow> Payouts(const std::filesystem::path& dataDir) {
  std::vector<PayoutRow> rows;
  Server::SqliteConnection db;
  db.Open(dataDir / Server::BackendStore::DATABASE_FILE, false, true);
  auto select = db.Prepare(
      "SELECT method, full_name, account, item_id, country, requested_at, game_name, status, playfab_id, amount, "
      "coins FROM payouts ORDER BY id");
  while (select.Step())
    rows.push_back({select.ColumnText(0), select.ColumnText(1), select.ColumnText(2), select.ColumnText(3),
                    select.ColumnText(4), select.ColumnText(5), select.ColumnText(6), select.ColumnText(7),
                    select.ColumnText(8), select.ColumnInt(9), select.ColumnInt(10)});
  return rows;
}

// (call, item, delta) of the player's ledger.
std::vector<std::tuple<std::string, std::string, int64_t>> Ledger(const std::filesystem::path& dataDir,
                                                                   const std::string& playFabId) {
  std::vector<std::tuple<std::string, std::string, int64_t>> rows;
  Server::SqliteConnection db;
  db.Open(dataDir / Server::BackendStore::DATABASE_FILE, false, true);
  // Ordered by id, so the rows can be compared with an expected list as a whole. Deltas are
  // signed: a purchase of 15000 coins reads -15000.
  auto select = db.Prepare("SELECT call, item_id, delta FROM ledger WHERE playfab_id = ?1 ORDER BY id");
  select.Bind(1, playFabId);
  while (select.Step()) rows.emplace_back(select.ColumnText(0), select.ColumnText(1), select.ColumnInt(2));
  return rows;
}

// Sets only the data folder; the rest of the location keeps its defaults.
Server::StoreLocation StoreAt(const std::filesystem::path& dataDir) {
  Server::StoreLocation location;
  location.dataDir = dataDir;
  return location;
}

int64_t Balance(const std::filesystem::path& dataDir, const std::string& playFabId) {
  Server::SqliteConnection db;
  db.Open(dataDir / Server::BackendStore::DATABASE_FILE, false, true);
  auto select = db.Prepare("SELECT balance FROM balances WHERE playfab_id = ?1 AND currency = 'CO'");
  select.Bind(1, playFabId);
  // The -1 stands for a player without a balance row, which must not be mistaken for an empty
  // purse.
  return select.Step() ? select.ColumnInt(0) : -1;
}

class CashOutInGame : public ::testing::Test {
 protected:
  // The game's log stays out of the test output unless CASHOUT_ECHO is set, even to an empty
  // value. TearDown switches the echo on again for the tests that follow in the process.
  void SetUp() override { Engine::Log::SetEchoToStderr(std::getenv("CASHOUT_ECHO") != nullptr); }
  void TearDown() override { Engine::Log::SetEchoToStderr(true); }
};

}  // namespace

TEST_F(CashOutInGame, APlayerWith15000CoinsCashesOutOneDollarAndARejectReturnsTheCoins) {
  Engine::LogCapture log;
  CashOutGame game("dollar", 15000);
  ASSERT_TRUE(game.Play());
  ASSERT_TRUE(game.FramesUntil([&] { return game.runtime->FindObjectOfType<IpAddressLocater>()->Finished(); }, 60));
  const std::string player = game.PlayFabId();
  ASSERT_FALSE(player.empty());

  for (const char* page : {"Cash Out Page", "PayPal Panel", "Paytm Panel", "PayPal Success Page", "Paytm Failure Page"})
    EXPECT_FALSE(game.Shows(page)) << page << " before the player asked for it";
  game.Shot("cashout-button");
  game.Tap("Cash Out Button");
  game.Shot("cashout-chooser");
  game.Tap("PayPal Button");
  ASSERT_TRUE(game.Shows("PayPal Panel"));
  EXPECT_FALSE(game.RedeemEnabled("PayPal"));
  game.Shot("cashout-paypal-empty");

  game.Type("PayPal Name Field", "Asha Rao");
  game.Type("PayPal Account Field", "Asha.Rao@Example.COM");
  EXPECT_TRUE(game.Shows("PayPal Name Tick") && game.Shows("PayPal Account Tick"));
  ASSERT_TRUE(game.RedeemEnabled("PayPal"));
  game.Shot("cashout-paypal-filled");

  game.Tap("PayPal Redeem Button");
  ASSERT_TRUE(game.FramesUntil([&] { return game.Shows("PayPal Success Page"); }, 60));
  EXPECT_EQ(game.TextOf("PayPal Redeemed Amount"), "$1");
  EXPECT_EQ(game.TextOf("PayPal Coins Deducted Value"), "15000");
  game.Frames(10);
  game.Shot("cashout-success");

  // The backend: the purchase in the ledger, one payout request with the right fields, balance 0.
  ASSERT_TRUE(game.FramesUntil([&] { return PayoutDelivery::instance->Delivered() == 1; }, 60));
  const std::vector<std::tuple<std::string, std::string, int64_t>> bought{{"AccountCreated", "", 15000},
                                                                          {"PurchaseItem", "1 USD", -15000}};
  EXPECT_EQ(Ledger(game.BackendData(), player), bought);
  auto payouts = Payouts(game.BackendData());
  ASSERT_EQ(payouts.size(), 1u);
  EXPECT_EQ(payouts[0].method, "paypal");
  EXPECT_EQ(payouts[0].fullName, "Asha Rao");
  EXPECT_EQ(payouts[0].account, "asha.rao@example.com") << "posted in lower case";
  EXPECT_EQ(payouts[0].amount, 1);
  EXPECT_EQ(payouts[0].itemId, "1 USD");
  EXPECT_EQ(payouts[0].coins, 15000);
  EXPECT_EQ(payouts[0].country, "India");
  EXPECT_EQ(payouts[0].gameName, "Ringfall");
  EXPECT_EQ(payouts[0].playFabId, player);
  // The coins are the account's starting balance, which no grant proved: the request waits
  // for the operator's look, and the page says what it always says (the request was taken).
  EXPECT_EQ(payouts[0].status, "held");
  EXPECT_EQ(payouts[0].requestedAt.size(), 19u) << payouts[0].requestedAt;
  EXPECT_EQ(Balance(game.BackendData(), player), 0);
  EXPECT_TRUE(game.FramesUntil([&] { return MyPlayfabAPI::instance->CoinsBalance() == 0; }, 60))
      << "the inventory was fetched again";

  // Closing the success page closes the panel and empties its fields.
  game.Tap("PayPal Success Button");
  EXPECT_FALSE(game.Shows("PayPal Success Page"));
  EXPECT_FALSE(game.Shows("PayPal Panel"));
  EXPECT_EQ(game.Paypal()->fullNameInputField->GetText(), "");
  EXPECT_EQ(game.Paypal()->paypalEmailInputField->GetText(), "");

  // The operator rejects it: the coins come back, once.
  std::ostringstream out;
  std::string error;
  ASSERT_TRUE(Server::SettlePayout(StoreAt(game.BackendData()), 1, false, out, error)) << error;
  EXPECT_FALSE(Server::SettlePayout(StoreAt(game.BackendData()), 1, false, out, error));
  EXPECT_EQ(Balance(game.BackendData(), player), 15000);
  std::ostringstream listed;
  ASSERT_TRUE(Server::PrintPayouts(StoreAt(game.BackendData()), listed, error));
  EXPECT_NE(listed.str().find("rejected"), std::string::npos) << listed.str();

  // The log keeps the e-mail check's words and the country code, never who was paid.
  EXPECT_TRUE(log.Contains("email valid"));
  EXPECT_TRUE(log.Contains("BBBBIN"));
  for (const Engine::LogEntry& entry : log.Entries())
    for (const char* secret : {"Asha", "asha", "example.com", "Example.COM"})
      EXPECT_EQ(entry.message.find(secret), std::string::npos) << entry.message;
}

TEST_F(CashOutInGame, FieldChecksDecideTheRedeemButton) {
  Engine::LogCapture log;
  // The player has no coins, so this also shows that the button depends on the fields and not on
  // the balance.
  CashOutGame game("checks", 0);
  ASSERT_TRUE(game.Play());
  game.OpenPanel("PayPal");
  // The valid address goes in first, so from here on the name alone decides the button.
  game.Type("PayPal Account Field", "asha@example.com");
  game.Type("PayPal Name Field", "Asha");
  EXPECT_FALSE(game.RedeemEnabled("PayPal")) << "four characters";
  EXPECT_FALSE(game.Shows("PayPal Name Tick"));
  game.Type("PayPal Name Field", "!");
  EXPECT_TRUE(game.RedeemEnabled("PayPal")) << "five characters";
  game.Tap("PayPal Account Field");
  for (int i = 0; i < 4; ++i) game.Backspace();  // "asha@example" has no dot after the "@"
  EXPECT_FALSE(game.RedeemEnabled("PayPal"));
  EXPECT_FALSE(game.Shows("PayPal Account Tick"));
  EXPECT_TRUE(log.Contains("email valid"));
  EXPECT_TRUE(log.Contains("email invalid"));
  game.Tap("PayPal Close Button");

  game.OpenPanel("Paytm");
  game.Type("Paytm Name Field", "Ravi Kumar");
  game.Type("Paytm Account Field", "987654321");
  EXPECT_FALSE(game.RedeemEnabled("Paytm")) << "9 characters";
  // One more digit lands behind the nine already there; the next one makes eleven and turns the
  // button off again.
  game.Type("Paytm Account Field", "0");
  EXPECT_TRUE(game.RedeemEnabled("Paytm")) << "10 characters";
  game.Type("Paytm Account Field", "1");
  EXPECT_FALSE(game.RedeemEnabled("Paytm")) << "11 characters";
  game.Tap("Paytm Close Button");
  // Closing and opening the panel empties its fields, so the ten characters typed next are the
  // whole account.
  game.OpenPanel("Paytm");
  game.Type("Paytm Name Field", "Ravi Kumar");
  game.Type("Paytm Account Field", "ravi-kumar");
  EXPECT_TRUE(game.RedeemEnabled("Paytm")) << "any 10 characters, letters included";
}

TEST_F(CashOutInGame, EachMethodBuysTheChosenItemAndShowsItsAmount) {
  // Exactly the price of both purchases, 80000 and 40000, so the balance must end at 0.
  CashOutGame game("amounts", 120000);
  ASSERT_TRUE(game.Play());
  const std::string player = game.PlayFabId();

  game.OpenPanel("PayPal");
  // Index 2 is the third option, 5 dollars for 80000 coins.
  game.Choose("PayPal Amount", 2);
  EXPECT_EQ(game.Paypal()->dollar, 5);
  game.Type("PayPal Name Field", "Asha Rao");
  game.Type("PayPal Account Field", "asha@example.com");
  game.Tap("PayPal Redeem Button");
  ASSERT_TRUE(game.FramesUntil([&] { return game.Shows("PayPal Success Page"); }, 60));
  EXPECT_EQ(game.TextOf("PayPal Redeemed Amount"), "$5");
  EXPECT_EQ(game.TextOf("PayPal Coins Deducted Value"), "80000");
  game.Tap("PayPal Success Button");

  game.OpenPanel("Paytm");
  game.Choose("Paytm Amount", 1);
  game.Type("Paytm Name Field", "Ravi Kumar");
  // Ten characters with capital letters: valid as typed, and stored in lower case as checked
  // below.
  game.Type("Paytm Account Field", "98765ABCDE");
  game.Tap("Paytm Redeem Button");
  ASSERT_TRUE(game.FramesUntil([&] { return game.Shows("Paytm Success Page"); }, 60));
  EXPECT_EQ(game.TextOf("Paytm Redeemed Amount"), "Rs 150");
  EXPECT_EQ(game.TextOf("Paytm Coins Deducted Value"), "40000");
  game.Tap("Paytm Success Button");

  // The amount chosen stays for the next cash-out of this scene.
  game.OpenPanel("PayPal");
  // Closing the panel empties the text fields but not the amount, so the earlier choice of 5
  // dollars must still stand.
  EXPECT_EQ(game.Paypal()->dollar, 5);
  game.Tap("PayPal Close Button");

  // The success page can show before the payout has reached the server, so both deliveries are
  // waited for before the database is read.
  ASSERT_TRUE(game.FramesUntil([&] { return PayoutDelivery::instance->Delivered() == 2; }, 60));
  const std::vector<std::tuple<std::string, std::string, int64_t>> ledger{
      {"AccountCreated", "", 120000}, {"PurchaseItem", "5 USD", -80000}, {"PurchaseItem", "150 RS", -40000}};
  EXPECT_EQ(Ledger(game.BackendData(), player), ledger);
  auto payouts = Payouts(game.BackendData());
  ASSERT_EQ(payouts.size(), 2u);
  EXPECT_EQ(payouts[1].method, "paytm");
  EXPECT_EQ(payouts[1].account, "98765abcde");
  EXPECT_EQ(payouts[1].amount, 150);
  EXPECT_EQ(Balance(game.BackendData(), player), 0);
}

TEST_F(CashOutInGame, TooFewCoinsShowTheFailurePageAndPostNothing) {
  // One coin less than the cheapest item, which costs 15000.
  CashOutGame game("poor", 14999);
  ASSERT_TRUE(game.Play());
  game.OpenPanel("PayPal");
  game.Type("PayPal Name Field", "Asha Rao");
  game.Type("PayPal Account Field", "asha@example.com");
  game.Tap("PayPal Redeem Button");
  // Read right after the frame of the tap, before the failure page is waited for; with the button
  // off, a second tap cannot send the purchase twice.
  EXPECT_FALSE(game.RedeemEnabled("PayPal")) << "off while the backend answers";
  ASSERT_TRUE(game.FramesUntil([&] { return game.Shows("PayPal Failure Page"); }, 60));
  EXPECT_FALSE(game.Shows("PayPal Success Page"));
  game.Frames(10);
  game.Shot("cashout-failure");
  // Half a second more, so that a payout sent by mistake would have time to show up in the outbox
  // or the counters.
  game.Frames(30);
  EXPECT_TRUE(PayoutDelivery::instance->Outbox().Empty());
  // Both counters are zero only if no payout was even answered with a refusal.
  EXPECT_EQ(PayoutDelivery::instance->Delivered() + PayoutDelivery::instance->Refused(), 0);
  EXPECT_TRUE(Payouts(game.BackendData()).empty());
  EXPECT_EQ(Balance(game.BackendData(), game.PlayFabId()), 14999);
  game.Tap("PayPal Failure Button");
  EXPECT_FALSE(game.Shows("PayPal Panel"));
}

TEST_F(CashOutInGame, APostMadeWhileThePayoutServerIsDownArrivesOnceAfterItReturns) {
  CashOutGame game("down", 15000);
  ASSERT_TRUE(game.Play());
  const std::string live = Engine::ServiceSettings::Current().payoutBaseUrl;
  // Only the payout address changes, so the purchase itself still reaches the live backend and the
  // success page can appear.
  Engine::ServiceSettings::Current().payoutBaseUrl = "http://127.0.0.1:" + std::to_string(DeadPort()) + "/";

  game.OpenPanel("Paytm");
  game.Type("Paytm Name Field", "Ravi Kumar");
  game.Type("Paytm Account Field", "9876543210");
  game.Tap("Paytm Redeem Button");
  ASSERT_TRUE(game.FramesUntil([&] { return game.Shows("Paytm Success Page"); }, 60))
      << "the success page shows at once: the request is on its way";
  // A reference to the live outbox, so the checks below follow its entries as they are tried and
  // removed.
  const PayoutOutbox& outbox = PayoutDelivery::instance->Outbox();
  ASSERT_EQ(outbox.Entries().size(), 1u);
  // The first try has already been made and has failed, and the entry is kept for the next one.
  EXPECT_EQ(outbox.Entries()[0].attempts, 1);

  // Frame by frame on the manual clock: the next try waits for its back-off (1 s, then 2 s).
  int frames = 0;
  // The entry stays in the outbox while the server is down, so index 0 is valid here. The limit of
  // 600 frames ends the loop if no second try comes.
  while (outbox.Entries()[0].attempts == 1 && frames < 600) {
    game.Frame();
    ++frames;
  }
  // A back-off of one second is 60 frames; the small range allows for the frame in which the wait
  // begins or ends.
  EXPECT_GE(frames, 59);
  EXPECT_LE(frames, 62);
  EXPECT_EQ(outbox.Entries()[0].attempts, 2);

  // The server is back: the request arrives within its next back-off, once.
  Engine::ServiceSettings::Current().payoutBaseUrl = live;
  // The second back-off is 2 seconds, or 120 frames, so 200 leave room for the delivery itself.
  ASSERT_TRUE(game.FramesUntil([&] { return outbox.Empty(); }, 200));
  // Five more seconds would let a repeated post arrive, so the single row below shows that the
  // request was delivered once.
  game.Frames(300);
  EXPECT_EQ(PayoutDelivery::instance->Delivered(), 1);
  auto payouts = Payouts(game.BackendData());
  ASSERT_EQ(payouts.size(), 1u);
  EXPECT_EQ(payouts[0].account, "9876543210");
  // No option was chosen in this test, so the first amount, 50 rupees, is the one bought.
  EXPECT_EQ(payouts[0].itemId, "50 RS");
}

namespace {

int PortOf(const std::string& baseUrl) {
  std::string address = baseUrl;
  while (!address.empty() && address.back() == '/') address.pop_back();
  return std::stoi(address.substr(address.rfind(':') + 1));
}

}  // namespace

// The cash-out's purchase reaches the backend and is applied, and its answer is lost on the way
// back (the connection closes first), again when it is asked again under its key: the player
// is never told it failed, the payout request waits for the backend's word, and in the end the
// coins are taken once and the payout asked once, whether the same run hears the answer or
// the game is closed and started again.
TEST_F(CashOutInGame, ACashOutWhoseAnswerWasLostIsChargedOnceAndPaidOutOnce) {
  for (bool restart : {false, true}) {
    SCOPED_TRACE(restart ? "the game is closed while the answer is unknown" : "the same run hears the answer");
    GameFolder folder(restart ? "lost-restart" : "lost", 15000);
    std::unique_ptr<CashOutTest::AnswerDroppingProxy> proxy;
    auto game = std::make_unique<CashOutGame>(folder, [&](CashOutGame&) {
      Engine::ServiceSettings& settings = Engine::ServiceSettings::Current();
      proxy = std::make_unique<CashOutTest::AnswerDroppingProxy>(PortOf(settings.playFabBaseUrl));
      proxy->DropAnswersTo("/Client/PurchaseItem");
      settings.playFabBaseUrl = proxy->BaseUrl();
    });
    ASSERT_TRUE(game->Play());
    const std::string player = game->PlayFabId();
    const std::filesystem::path data = game->BackendData();

    game->OpenPanel("PayPal");
    game->Type("PayPal Name Field", "Asha Rao");
    game->Type("PayPal Account Field", "asha@example.com");
    game->Tap("PayPal Redeem Button");
    ASSERT_TRUE(game->FramesUntil([&] { return proxy->Dropped() >= 2; }, 600)) << "asked again after a lost answer";
    EXPECT_EQ(Balance(data, player), 0) << "the backend took the coins";
    EXPECT_FALSE(game->Shows("PayPal Failure Page")) << "it may have succeeded: never shown as failed";
    EXPECT_FALSE(game->Shows("PayPal Success Page")) << "not confirmed yet";
    EXPECT_TRUE(game->Shows("PayPal Panel"));
    EXPECT_FALSE(game->RedeemEnabled("PayPal")) << "waiting for the backend";
    EXPECT_TRUE(Payouts(data).empty()) << "no payout is asked before the purchase is confirmed";
    if (!restart) game->Shot("cashout-waiting");

    if (restart) {
      game.reset();
      proxy.reset();
      game = std::make_unique<CashOutGame>(folder);
      ASSERT_TRUE(game->Play());
    } else {
      proxy->DropAnswersTo("");
      ASSERT_TRUE(game->FramesUntil([&] { return game->Shows("PayPal Success Page"); }, 600));
      EXPECT_EQ(game->TextOf("PayPal Redeemed Amount"), "$1");
      EXPECT_EQ(game->TextOf("PayPal Coins Deducted Value"), "15000");
    }
    ASSERT_TRUE(game->FramesUntil([&] { return PayoutDelivery::instance->Delivered() == 1; }, 600));
    game->Frames(300);  // nothing more goes out
    EXPECT_EQ(PayoutDelivery::instance->Delivered(), 1);
    EXPECT_TRUE(PayoutDelivery::instance->Outbox().Empty());
    EXPECT_TRUE(MyPlayfabAPI::instance->Outbox().Empty());

    const std::vector<std::tuple<std::string, std::string, int64_t>> bought{{"AccountCreated", "", 15000},
                                                                            {"PurchaseItem", "1 USD", -15000}};
    EXPECT_EQ(Ledger(data, player), bought) << "charged once";
    EXPECT_EQ(Balance(data, player), 0);
    auto payouts = Payouts(data);
    ASSERT_EQ(payouts.size(), 1u) << "paid out once";
    EXPECT_EQ(payouts[0].itemId, "1 USD");
    EXPECT_EQ(payouts[0].account, "asha@example.com");
    EXPECT_EQ(payouts[0].fullName, "Asha Rao");
    EXPECT_EQ(payouts[0].playFabId, player);
    EXPECT_EQ(payouts[0].status, "held") << "bought with starting coins, which no grant proved";
  }
}

// A player updates the game with a coin credit and a payout request still waiting, each in the
// form the version before this one stored it: both arrive, once.
TEST_F(CashOutInGame, WhatAnEarlierVersionLeftQueuedIsDeliveredOnceAfterTheUpdate) {
  GameFolder folder("earlier", 15000);
  std::string player, instance;
  {
    CashOutGame game(folder);
    ASSERT_TRUE(game.Play());
    player = game.PlayFabId();
    // The purchase the earlier version made and was answered: its payout request was what was left.
    ASSERT_FALSE(MyPlayfabAPI::instance->PurchaseItem("", "1 USD", 15000).empty());
    ASSERT_TRUE(game.FramesUntil([&] { return MyPlayfabAPI::instance->Outbox().Empty(); }, 120));
    for (const PlayFab::ItemInstance& item : MyPlayfabAPI::instance->InventoryItems())
      if (item.ItemId == "1 USD") instance = item.ItemInstanceId;
    ASSERT_FALSE(instance.empty());
  }
  {
    auto store = Engine::PreferenceStore::Open(folder.path / "data" / App::PREFERENCES_FILE);
    store->SetString(CoinOutbox::OUTBOX_KEY,
                     R"([{"key":"5d1c0f3a9e2b47c68a0d1e2f3a4b5c6d","currency":"CO","amount":500,"source":"rating",)"
                     R"("attempts":2}])");
    const nlohmann::json fields = nlohmann::json::array({{"FullNameFieldValue", "Ravi Kumar"},
                                                         {"PaypalEmailFieldValue", "ravi@example.com"},
                                                         {"DollarAmountValue", "1"},
                                                         {"PlayfabIdValue", player},
                                                         {"UserCountryValue", "India"},
                                                         {"UserPayoutDateValue", "01/03/2027 21:15:04"},
                                                         {"GameNameValue", "Ringfall"},
                                                         {"ItemInstanceId", instance}});
    const nlohmann::json posts = nlohmann::json::array(
        {{{"key", "9a8b7c6d5e4f30211203f4e5d6c7b8a9"}, {"path", "PaypalPayout.php"}, {"fields", fields}, {"attempts", 3}}});
    store->SetString(PayoutOutbox::OUTBOX_KEY, posts.dump());
    ASSERT_TRUE(store->Flush());
  }

  CashOutGame game(folder);
  ASSERT_TRUE(game.Play());
  ASSERT_TRUE(game.FramesUntil(
      [&] { return PayoutDelivery::instance->Delivered() == 1 && MyPlayfabAPI::instance->Outbox().Empty(); }, 600));
  game.Frames(120);
  EXPECT_EQ(PayoutDelivery::instance->Delivered(), 1);
  EXPECT_TRUE(PayoutDelivery::instance->Outbox().Empty());
  const auto ledger = Ledger(game.BackendData(), player);
  ASSERT_EQ(ledger.size(), 3u);
  EXPECT_EQ(std::get<2>(ledger[2]), 500) << "the credit, once";
  EXPECT_EQ(Balance(game.BackendData(), player), 500);
  auto payouts = Payouts(game.BackendData());
  ASSERT_EQ(payouts.size(), 1u);
  EXPECT_EQ(payouts[0].account, "ravi@example.com");
  EXPECT_EQ(payouts[0].itemId, "1 USD");
  EXPECT_EQ(payouts[0].requestedAt, "01/03/2027 21:15:04");
}

// The game stopped after the backend bought a cash-out's item and before its payout request
// heard of it: the request still waits for its purchase, which is in no outbox any more. The
// purchase is asked again under its key, the backend answers it as before (charging nothing
// more), and the request goes out once with the item bought.
TEST_F(CashOutInGame, ACashOutWhosePurchaseLeftTheOutboxIsAskedAgainUnderItsKeyAndPaidOnce) {
  GameFolder folder("orphan", 15000);
  const std::string key = "0c1d2e3f405162738495a6b7c8d9eaf0";
  std::string player;
  {
    CashOutGame game(folder);
    ASSERT_TRUE(game.Play());
    player = game.PlayFabId();
    ASSERT_EQ(MyPlayfabAPI::instance->PurchaseItem("", "1 USD", 15000, "CO", key), key);
    ASSERT_TRUE(game.FramesUntil([&] { return MyPlayfabAPI::instance->Outbox().Empty(); }, 120));
  }
  {
    auto store = Engine::PreferenceStore::Open(folder.path / "data" / App::PREFERENCES_FILE);
    const nlohmann::json fields = nlohmann::json::array({{"FullNameFieldValue", "Asha Rao"},
                                                         {"PaypalEmailFieldValue", "asha@example.com"},
                                                         {"DollarAmountValue", "1"},
                                                         {"PlayfabIdValue", player},
                                                         {"UserCountryValue", "India"},
                                                         {"UserPayoutDateValue", "01/04/2027 09:00:00"},
                                                         {"GameNameValue", "Ringfall"}});
    const nlohmann::json awaits = {{"item", "1 USD"}, {"price", 15000}, {"currency", "CO"}, {"catalog", ""}};
    const nlohmann::json posts = nlohmann::json::array(
        {{{"key", key}, {"path", "PaypalPayout.php"}, {"fields", fields}, {"attempts", 0}, {"awaits", awaits}}});
    store->SetString(PayoutOutbox::OUTBOX_KEY, posts.dump());
    ASSERT_TRUE(store->Flush());
  }

  CashOutGame game(folder);
  ASSERT_TRUE(game.Play());
  ASSERT_TRUE(game.FramesUntil([&] { return PayoutDelivery::instance->Delivered() == 1; }, 600));
  game.Frames(120);
  EXPECT_TRUE(PayoutDelivery::instance->Outbox().Empty());
  const std::vector<std::tuple<std::string, std::string, int64_t>> bought{{"AccountCreated", "", 15000},
                                                                          {"PurchaseItem", "1 USD", -15000}};
  EXPECT_EQ(Ledger(game.BackendData(), player), bought) << "charged once";
  auto payouts = Payouts(game.BackendData());
  ASSERT_EQ(payouts.size(), 1u);
  EXPECT_EQ(payouts[0].itemId, "1 USD");
  EXPECT_EQ(payouts[0].account, "asha@example.com");
}
