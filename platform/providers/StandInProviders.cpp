/*
 * Plays the survey and offerwall providers on the desktop: cards drawn over the game, events sent
 * through the bridge, and a signed postback for the rewards paid out. Survey starts and the
 * offerwall's initialisation set a real-time deadline, which a per-frame pump acts on once it has
 * passed; from there button presses call the same public methods that a test can call. Each
 * provider keeps its own stage or flags and redraws its whole page after a change. A reward leaves
 * through SendPostback, which decides when the bridge event may follow.
 */
#include "platform/providers/StandInProviders.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <array>
#include <chrono>
#include <functional>
#include <memory>

#include <fmt/format.h>

#include "platform/net/HttpClient.h"
#include "platform/net/HttpService.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/SpriteFactory.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiFactory.h"

namespace Engine::Providers {

namespace {

const glm::vec4 WHITE{1.0f};
const glm::vec4 INK{0.13f, 0.15f, 0.22f, 1.0f};
const glm::vec4 MUTED{0.45f, 0.48f, 0.56f, 1.0f};
const glm::vec4 BRAND{0.10f, 0.55f, 0.62f, 1.0f};
const glm::vec4 CHOICE{0.92f, 0.95f, 0.97f, 1.0f};

// Must hold one entry for each index below QUESTION_COUNT: raising the count without adding text
// leaves null pointers here, and ShowStage turns the entry into a std::string.
constexpr std::array<const char*, StandInSurveyProvider::QUESTION_COUNT> QUESTIONS{
    "How often do you play games on your phone?",
    "Which kind of game do you like best?",
    "How did you hear about this game?",
};
// Indexed by question, then by choice. The three choices are also fixed in ShowStage's loop and in
// Answer's range check, so the three places change together.
constexpr std::array<std::array<const char*, 3>, StandInSurveyProvider::QUESTION_COUNT> ANSWERS{{
    {"Every day", "Every week", "Rarely"},
    {"Arcade", "Puzzle", "Strategy"},
    {"A friend", "The store", "An ad"},
}};

// Pairs BeginBuild with EndBuild on every way out of the scope, an exception included. It can't be
// copied, because a copy would call EndBuild a second time for one BeginBuild.
class BuildScope {
 public:
  explicit BuildScope(Runtime& runtime) : runtime(runtime) { runtime.BeginBuild(); }
  ~BuildScope() { runtime.EndBuild(); }
  BuildScope(const BuildScope&) = delete;
  BuildScope& operator=(const BuildScope&) = delete;

 private:
  Runtime& runtime;
};

// Draws 16 random bytes and writes them as 32 hex digits. The same id goes into the postback and
// into the event, so the two can be matched.
std::string NewTransactionId() {
  std::array<unsigned char, 16> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    // The system's source failed: the clock still makes the id unique on this machine.
    auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    // Spreads the 64-bit count over the array low byte first, then repeats it: bytes 0 and 8 are
    // equal. The `% 8` keeps the shift at 56 or less, since shifting by the full width is
    // undefined.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(now >> ((i % 8) * 8));
  }
  std::string hex;
  // Padding to two digits keeps the length fixed: byte 5 gives "05", not "5".
  for (unsigned char b : bytes) hex += fmt::format("{:02x}", b);
  return hex;
}

// Reads the system clock itself, so a calendar set with HttpService::SetUtcClock does not move the
// postback's `ts`.
std::int64_t UnixSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

// ---------------------------------------------------------------- postback

std::string PostbackSignature(std::string_view secret, std::string_view query) {
  // Sized for the largest digest OpenSSL has; `length` then says how much was written, 32 bytes
  // for SHA-256, hence 64 hex digits.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()), reinterpret_cast<const unsigned char*>(query.data()),
       query.size(), digest, &length);
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) hex += fmt::format("{:02x}", digest[i]);
  return hex;
}

// Encodes the values first and signs afterwards, so the backend can hash the text as received,
// without decoding it. A signed text looks like
// tx_id=ab&user_id=7&reward=60&provider=pollfish&ts=1000; a change of order or encoding on one
// side only breaks the match.
std::string PostbackQuery(const std::string& transactionId, const std::string& userId, int reward,
                          const std::string& provider, std::int64_t unixSeconds, std::string_view secret) {
  std::string query = fmt::format("tx_id={}&user_id={}&reward={}&provider={}&ts={}", PercentEncode(transactionId),
                                  PercentEncode(userId), reward, PercentEncode(provider), unixSeconds);
  return query + "&sig=" + PostbackSignature(secret, query);
}

namespace {

// Posts the reward to the backend, then (once the backend answered, as a provider's SDK reports
// a reward its server has told) runs `then`, unless `alive` has expired meanwhile.
void SendPostback(Runtime& runtime, const StandInProviderOptions& options, const std::string& kind, int reward,
                  const std::string& provider, const std::string& userId, const std::string& transactionId,
                  std::weak_ptr<void> alive, std::function<void()> then) {
  // With either setting missing, `then` runs before this function returns. Callers must therefore
  // have finished their own state changes before the call, as an event handler may call straight
  // back into the provider.
  if (options.postbackUrl.empty() || options.postbackSecret.empty()) {
    Log::Info(fmt::format("[Providers] No postback address or secret set: the {} reward {} is not posted to the "
                          "backend",
                          provider, transactionId));
    then();
    return;
  }
  const std::string url = options.postbackUrl + "/" + kind + "?" +
                          PostbackQuery(transactionId, userId, reward, provider, UnixSeconds(), options.postbackSecret);
  // The address, not the query: the signature stays out of the log.
  Log::Info(fmt::format("[Providers] Postback of {} reward {} ({} coins) to {}", provider, transactionId, reward,
                        options.postbackUrl + "/" + kind));
  // The answer comes after this call has returned, so the callback owns copies of what it needs
  // and keeps no reference to `options` or `runtime`.
  HttpService::Of(runtime).Client().Get(url, [transactionId, alive = std::move(alive),
                                              then = std::move(then)](const HttpResponse& response) {
    // Only status 200 counts as accepted; another answer, such as 204, is logged as a warning.
    if (response.ok && response.status == 200) {
      Log::Info("[Providers] Postback " + transactionId + " accepted");
    } else {
      Log::Warning(fmt::format("[Providers] Postback {} not accepted ({})", transactionId,
                               response.ok ? "HTTP " + std::to_string(response.status) : response.error));
    }
    // Runs after a refusal or a transport failure too: the outcome changes the log line, not
    // whether the game hears of the reward. Only the end of the provider stops it.
    if (!alive.expired()) then();
  });
}

}  // namespace

// ---------------------------------------------------------------- the screen

Transform* StandInProviderScreen::Open(const std::string& name, const std::string& title, const std::string& brand) {
  // One page at a time: each redraw comes through here and replaces the page before it, so
  // pointers to its texts and buttons don't outlast the next stage.
  Close();
  BuildScope scope(runtime);
  UI::Canvas* canvas = UI::CreateCanvas(name);
  canvas->sortingOrder = SORTING_ORDER;
  // Keeps the page through a change of scene. If it went with the scene, the survey's Pump would
  // find no open screen and fall back to None without a closed event.
  GameObject::DontDestroyOnLoad(&canvas->gameObject());
  root = &canvas->gameObject();
  UI::Image* backdrop = UI::CreateImage(&canvas->transform(), "Backdrop", glm::vec4(0.02f, 0.04f, 0.08f, 0.88f));
  backdrop->raycastTarget = true;  // the provider's page takes every press
  UI::RectOf(backdrop)->Stretch();
  UI::Image* card = UI::CreateImage(&canvas->transform(), "Card", WHITE, UI::SpriteFactory::RoundedRect(40));
  UI::RectOf(card)->Place({0.5f, 0.5f}, {0.0f, 0.0f}, {940.0f, 1280.0f});
  UI::Image* band = UI::CreateImage(&card->transform(), "Brand", BRAND, UI::SpriteFactory::RoundedRect(40));
  UI::RectOf(band)->Place({0.5f, 1.0f}, {0.5f, 1.0f}, {0.0f, 0.0f}, {940.0f, 150.0f});
  UI::Text* brandText = UI::CreateText(&band->transform(), "Brand Name", brand, 50, WHITE);
  brandText->font = UI::Font::DefaultBold();
  UI::RectOf(brandText)->Stretch();
  Line(&card->transform(), "Title", title, -220.0f, 58.0f, true);
  return &card->transform();
}

// Does nothing when no page is open, and raises no event; the providers' own Close methods do
// that. The page is deactivated first, so it disappears at once whenever the destruction takes
// effect, and resetting `root` makes IsOpen false immediately.
void StandInProviderScreen::Close() {
  if (GameObject* old = root.Get()) {
    old->SetActive(false);
    GameObject::Destroy(old);
  }
  root.Reset();
}

// `y` counts from the card's top edge, negative downward. The box is 2.6 times the font size high,
// about 151 for the title's 58, which leaves room for a wrapped second line. `bold` also picks the
// darker colour.
UI::Text* StandInProviderScreen::Line(Transform* card, const std::string& name, const std::string& text, float y,
                                      float size, bool bold) {
  UI::Text* line = UI::CreateText(card, name, text, size, bold ? INK : MUTED);
  if (bold) line->font = UI::Font::DefaultBold();
  line->wrap = true;
  UI::RectOf(line)->Place({0.5f, 1.0f}, {0.0f, y}, {840.0f, size * 2.6f});
  return line;
}

// The label serves as the object's name as well as its caption, and FindButton searches by that
// name: rewording a caption changes what a test must look for. Buttons are 130 high and the
// callers space them 170 apart, leaving a gap of 40.
UI::Button* StandInProviderScreen::Choice(Transform* card, const std::string& label, float y, bool primary) {
  UI::Button* button = UI::CreateButton(card, label, label, UI::SpriteFactory::RoundedRect(30), primary ? BRAND : CHOICE,
                                        46, primary ? WHITE : INK);
  UI::RectOf(button)->Place({0.5f, 1.0f}, {0.0f, y}, {780.0f, 130.0f});
  return button;
}

// Returns the first match, or null when no page is open or no button has that name. The pointer is
// good only until the page is next redrawn or closed.
UI::Button* StandInProviderScreen::FindButton(const std::string& label) const {
  GameObject* object = root.Get();
  if (!object) return nullptr;
  for (UI::Button* button : object->GetComponentsInChildren<UI::Button>())
    if (button->gameObject().Name() == label) return button;
  return nullptr;
}

// ---------------------------------------------------------------- surveys

StandInSurveyProvider::StandInSurveyProvider(Runtime& runtime, ProviderBridge& bridge)
    : runtime(runtime), bridge(bridge), screen(runtime) {
  // The pump holds a bare `this`, so the destructor has to remove it, or the next frame would call
  // into a destroyed object.
  pumpSystem = runtime.AddSystem(FramePhase::BeforeFrame, SystemOrder::STAND_IN_PROVIDERS, [this] { Pump(); });
}

StandInSurveyProvider::~StandInSurveyProvider() { runtime.RemoveSystem(pumpSystem); }

// Only stores what the survey needs and sets the deadline; Pump opens the page. A start during
// another survey is dropped without an event, and that includes the thank-you card until it is
// closed. When no survey is available the stage stays None, so a later start is tried afresh.
void StandInSurveyProvider::StartPollfish(const PollfishStart& start) {
  if (stage != Stage::None) return;  // one survey at a time, as on the phone
  kind = Kind::Pollfish;
  offerwallMode = start.offerwallMode;
  userId = start.requestUUID;
  if (!options.surveysAvailable) {
    bridge.Deliver(Events::SURVEY_NOT_AVAILABLE);
    return;
  }
  stage = Stage::Opening;
  // With openSeconds at 0.5 and a start at 10.0, the page opens on the first frame at or after
  // 10.5.
  openAt = runtime.RealTime() + options.openSeconds;
}

void StandInSurveyProvider::ShowTheoremReach(const TheoremReachStart& start) {
  if (stage != Stage::None) return;
  kind = Kind::TheoremReach;
  // An earlier Pollfish start may have left this set, and Pump would then open the list of surveys
  // instead of the first question.
  offerwallMode = false;
  userId = start.userId;
  bridge.Deliver(Events::SURVEY_AVAILABLE, options.surveysAvailable ? "true" : "false");
  if (!options.surveysAvailable) return;
  stage = Stage::Opening;
  openAt = runtime.RealTime() + options.openSeconds;
}

// Opens the page when its time has come. The reward is read from the options here, so a later
// change to them doesn't touch a survey already open. The page is drawn before the opened event
// goes out, so a handler finds it on screen. The check for a vanished page leaves out Opening,
// where no page exists yet; otherwise a waiting start would be cancelled.
void StandInSurveyProvider::Pump() {
  if (stage == Stage::Opening && runtime.RealTime() >= openAt) {
    stage = offerwallMode ? Stage::Choosing : Stage::Question;
    question = 0;
    reward = kind == Kind::Pollfish ? options.pollfishReward : options.theoremReachReward;
    ShowStage();
    bridge.Deliver(kind == Kind::Pollfish ? Events::SURVEY_OPENED : Events::ON_REWARD_CENTER_OPENED);
  }
  // The page may have gone with the runtime's objects (a shutdown): nothing is left to close.
  if (stage != Stage::None && stage != Stage::Opening && !screen.IsOpen()) stage = Stage::None;
}

// Draws the page for the current stage and changes no survey state; None and Opening draw nothing.
// Callers set `stage`, `question` and `reward` first.
void StandInSurveyProvider::ShowStage() {
  const std::string brand = kind == Kind::Pollfish ? "Pollfish (stand-in)" : "TheoremReach (stand-in)";
  if (stage == Stage::Choosing) {
    Transform* card = screen.Open("Stand-in Survey", "Pick a survey", brand);
    for (int i = 0; i < 2; ++i) {
      // Must agree with the halving in ChooseSurvey: a reward of 120 is offered as 120 and 60.
      const int coins = i == 0 ? reward : reward / 2;
      UI::Button* pick =
          screen.Choice(card, fmt::format("Survey {} - {} {}", i + 1, coins, options.rewardName), -420.0f - 170.0f * i,
                        false);
      // `i` is captured by value, because the click comes long after the loop has ended.
      pick->onClick.Subscribe([this, i] { ChooseSurvey(i); });
    }
  } else if (stage == Stage::Question) {
    Transform* card = screen.Open("Stand-in Survey", QUESTIONS[static_cast<std::size_t>(question)], brand);
    screen.Line(card, "Progress", fmt::format("Question {} of {} - {} {} when you finish", question + 1,
                                              QUESTION_COUNT, reward, options.rewardName),
                -400.0f, 40.0f, false);
    for (int i = 0; i < 3; ++i) {
      UI::Button* answer =
          screen.Choice(card, ANSWERS[static_cast<std::size_t>(question)][static_cast<std::size_t>(i)],
                        -500.0f - 170.0f * i, false);
      answer->onClick.Subscribe([this, i] { Answer(i); });
    }
  } else if (stage == Stage::Done) {
    Transform* card = screen.Open("Stand-in Survey", "Thank you!", brand);
    screen.Line(card, "Reward", fmt::format("You earned {} {}.", reward, options.rewardName), -380.0f, 50.0f, false);
    UI::Button* close = screen.Choice(card, "Close", -1050.0f, true);
    close->onClick.Subscribe([this] { Close(); });
  }
}

// Index 1 takes the half reward, other values the full one. The stage check keeps a second call
// from halving it again.
void StandInSurveyProvider::ChooseSurvey(int index) {
  if (stage != Stage::Choosing) return;
  if (index == 1) reward /= 2;
  stage = Stage::Question;
  question = 0;
  ShowStage();
}

// Counts answers without keeping which one was chosen. The checks ignore late presses and keep
// `question` within the arrays while questions are shown.
void StandInSurveyProvider::Answer(int choice) {
  if (stage != Stage::Question || choice < 0 || choice > 2) return;
  // Incremented before the test: the first two answers show questions 1 and 2, the third makes it
  // 3 and completes the survey. QuestionIndex reads 3 from then on.
  if (++question < QUESTION_COUNT) {
    ShowStage();
    return;
  }
  Complete();
}

// The stage moves to Done first, so a further Answer is ignored and a survey pays once. The
// thank-you card is drawn before the postback is sent, since without a postback address the reward
// event fires inside that call.
void StandInSurveyProvider::Complete() {
  stage = Stage::Done;
  const std::string transaction = NewTransactionId();
  transactions.push_back(transaction);
  ShowStage();
  const std::string provider = kind == Kind::Pollfish ? "pollfish" : "theoremreach";
  std::string event, argument;
  if (kind == Kind::Pollfish) {
    // CPA (cents), IR (%), LOI (minutes), survey class, reward name and value; the transaction
    // rides along as a seventh field.
    event = Events::SURVEY_COMPLETED;
    // Gives, for example, "90,80,3,Pollfish/Basic,Coins,120," and then the id. The reward name
    // goes in unescaped, so it must contain no comma, or the fields after it shift.
    argument = fmt::format("{},{},{},{},{},{},{}", 90, 80, QUESTION_COUNT, "Pollfish/Basic", options.rewardName, reward,
                           transaction);
  } else {
    event = Events::ON_REWARD;
    argument = fmt::format("{},{}", reward, transaction);
  }
  ProviderBridge* to = &bridge;
  Providers::SendPostback(runtime, options, "survey", reward, provider, userId, transaction, alive,
                          [to, event, argument] { to->Deliver(event.c_str(), argument); });
}

// Has no effect while a start is still waiting to open. Leaving before the last answer earns
// nothing; after it, the reward is already on its way and may arrive after the closed event. The
// stage is reset before the event, so a handler may start the next survey.
void StandInSurveyProvider::Close() {
  if (stage == Stage::None || stage == Stage::Opening) return;
  stage = Stage::None;
  screen.Close();
  bridge.Deliver(kind == Kind::Pollfish ? Events::SURVEY_CLOSED : Events::ON_REWARD_CENTER_CLOSED);
}

// ---------------------------------------------------------------- Playtime offerwall

const std::vector<StandInOfferwall::Offer>& StandInOfferwall::Offers() {
  // Process-wide constant data: the same offers on every runtime.
  static const std::vector<Offer> offers{{"Tower Stack", 10, 40}, {"Gem Garden", 20, 90}, {"Rocket Run", 30, 150}};
  return offers;
}

// `played` has one flag per entry of Offers(), and the position in that list is the index Play
// takes.
StandInOfferwall::StandInOfferwall(Runtime& runtime, ProviderBridge& bridge)
    : runtime(runtime), bridge(bridge), screen(runtime), played(Offers().size(), false) {
  pumpSystem = runtime.AddSystem(FramePhase::BeforeFrame, SystemOrder::STAND_IN_PROVIDERS, [this] { Pump(); });
}

// Ends the pump's calls into this object; `alive`, released with the members, does the same for
// postback answers still to come.
StandInOfferwall::~StandInOfferwall() { runtime.RemoveSystem(pumpSystem); }

// A repeated call takes over the new user id, which later payouts use, and answers at once; coins
// and played offers stay. A call during the wait starts the wait again.
void StandInOfferwall::Initialize(const PlaytimeStart& start) {
  userId = start.userId;
  sdkHash = start.sdkHash;
  if (initialized) {
    bridge.Deliver(Events::ADJOE_INIT_SUCCESS);
    return;
  }
  initializing = true;
  readyAt = runtime.RealTime() + options.openSeconds;
}

// `initializing` is cleared before the answer is delivered, so each wait is answered once and a
// handler may call Initialize again after an error. `initialized` is also set beforehand, so the
// success handler can show the wall directly.
void StandInOfferwall::Pump() {
  if (initializing && runtime.RealTime() >= readyAt) {
    initializing = false;
    if (sdkHash.empty()) {
      bridge.Deliver(Events::ADJOE_INIT_ERROR, "No SDK hash is set for the Playtime offerwall");
    } else {
      initialized = true;
      bridge.Deliver(Events::ADJOE_INIT_SUCCESS);
    }
  }
}

void StandInOfferwall::ShowOfferwall() {
  if (!initialized) {
    Log::Warning("[Providers] The Playtime offerwall is not initialised yet");
    return;
  }
  Draw();
}

// Rebuilds the wall from the current totals. Rows sit at -480, -650 and -820; a fourth offer would
// land at -990 and overlap the Close button at -1050.
void StandInOfferwall::Draw() {
  Transform* card = screen.Open("Stand-in Offerwall", "Play games, earn coins", "Playtime (stand-in)");
  screen.Line(card, "Played", fmt::format("Played so far: {} minutes, {} coins not paid out yet", minutesPlayed, unpaid),
              -330.0f, 40.0f, false);
  const auto& offers = Offers();
  for (std::size_t i = 0; i < offers.size(); ++i) {
    const Offer& offer = offers[i];
    // A played offer keeps its row but changes its label, from "Play Tower Stack 10 min - 40
    // coins" to "Tower Stack - played 10 min", so FindButton needs the new text.
    const std::string label = played[i] ? fmt::format("{} - played {} min", offer.app, offer.minutes)
                                        : fmt::format("Play {} {} min - {} coins", offer.app, offer.minutes, offer.coins);
    UI::Button* button = screen.Choice(card, label, -480.0f - 170.0f * static_cast<float>(i), false);
    const int index = static_cast<int>(i);
    button->onClick.Subscribe([this, index] { Play(index); });
  }
  UI::Button* close = screen.Choice(card, "Close", -1050.0f, true);
  close->onClick.Subscribe([this] { Close(); });
}

// Each offer counts once in this object's lifetime, as a payout doesn't clear the flags: all three
// together give 60 minutes and 280 coins. Neither an open wall nor initialisation is required.
void StandInOfferwall::Play(int offer) {
  if (offer < 0 || offer >= static_cast<int>(Offers().size()) || played[static_cast<std::size_t>(offer)]) return;
  played[static_cast<std::size_t>(offer)] = true;
  minutesPlayed += Offers()[static_cast<std::size_t>(offer)].minutes;
  unpaid += Offers()[static_cast<std::size_t>(offer)].coins;
  Log::Info(fmt::format("[Providers] Playtime: {} played for {} minutes", Offers()[static_cast<std::size_t>(offer)].app,
                        Offers()[static_cast<std::size_t>(offer)].minutes));
  // Redraws only a wall that is already open, so playing from a test doesn't bring one up.
  if (screen.IsOpen()) Draw();
}

// Returns early when no wall is open, so the closed event is raised once per wall.
void StandInOfferwall::Close() {
  if (!screen.IsOpen()) return;
  screen.Close();
  bridge.Deliver(Events::ADJOE_OFFERWALL_CLOSED);
}

// Each path answers with one payout event: an error before initialisation, "0" when nothing is
// owed, otherwise the coins and the transaction id once SendPostback lets it through.
void StandInOfferwall::RequestPayout() {
  if (!initialized) {
    bridge.Deliver(Events::ADJOE_PAYOUT_ERROR, "The Playtime offerwall is not initialised");
    return;
  }
  if (unpaid <= 0) {
    bridge.Deliver(Events::ADJOE_PAYOUT_SUCCESS, "0");
    return;
  }
  const int coins = unpaid;
  // Cleared before the postback goes out: a second request during the wait answers "0" instead of
  // paying the same coins twice. After Tower Stack and Gem Garden, 130 coins leave here, and
  // whatever is earned meanwhile belongs to the next payout.
  unpaid = 0;
  const std::string transaction = NewTransactionId();
  transactions.push_back(transaction);
  ProviderBridge* to = &bridge;
  Providers::SendPostback(runtime, options, "offerwall", coins, "adjoe", userId, transaction, alive,
                          [to, argument = fmt::format("{},{}", coins, transaction)] {
                            to->Deliver(Events::ADJOE_PAYOUT_SUCCESS, argument);
                          });
}

}  // namespace Engine::Providers
