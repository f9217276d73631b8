/*
 * Runs a pool of sprite pieces as a burst or as a steady rain. Play() fills the pool, gives each
 * piece a random start and sets `playing`; Update() then moves, turns and fades them until none is
 * left. A piece's active flag doubles as its alive mark: Respawn() switches it on and expiry
 * switches it off. In rain mode an expired piece is respawned instead, so the rain does not end by
 * itself.
 */
#include "economy/ConfettiBurst.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "platform/runtime/GameObject.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiFactory.h"

namespace {
// Cosmetic randomness has its own generator, so the confetti never shifts the game's seeded
// draws (rewards, wheel turns, recorded replays).
std::minstd_rand& CosmeticRandom() {
  // One generator serves every burst; its fixed seed gives the same sequence in each run.
  static std::minstd_rand generator(20240917u);
  return generator;
}
float RandomBetween(float low, float high) {
  return std::uniform_real_distribution<float>(low, high)(CosmeticRandom());
}
// `count` must be at least 1, so Respawn() tests for an empty colour list first.
int RandomIndex(int count) { return std::uniform_int_distribution<int>(0, count - 1)(CosmeticRandom()); }
}  // namespace

// With all pieces hidden, the next Update() clears `playing`: the layer stays empty until Play()
// is called again.
void ConfettiBurst::OnEnable() {
  // A layer switched on again starts with no stale pieces in view.
  for (auto& piece : pieces)
    if (piece.image) piece.image->gameObject().SetActive(false);
}

void ConfettiBurst::EnsurePieces() {
  if (static_cast<int>(pieces.size()) == pieceCount) return;
  pieces.resize(static_cast<std::size_t>(pieceCount));
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    // Slots that already have an image keep it, so raising pieceCount only adds the missing ones.
    if (pieces[i].image) continue;
    auto* image = Engine::UI::CreateImage(&transform(), "Confetti " + std::to_string(i + 1), glm::vec4(1.0f), texture);
    image->raycastTarget = false;
    image->preserveAspect = true;
    Engine::UI::RectOf(image)->Place({0.5f, 0.5f}, {0.0f, 0.0f}, pieceSize);
    image->gameObject().SetActive(false);
    pieces[i].image = image;
  }
}

// `initial` is true for a start by Play() and false when Update() recycles a rain piece.
void ConfettiBurst::Respawn(Piece& piece, bool initial) {
  piece.age = 0.0f;
  piece.life = lifetime * RandomBetween(0.7f, 1.0f);
  piece.angle = RandomBetween(0.0f, 360.0f);
  piece.spin = RandomBetween(-540.0f, 540.0f);
  if (rain) {
    // Rain: pieces enter along the top edge, spread over the first lifetime when starting.
    float top = area.y * 0.5f;
    piece.position = {RandomBetween(-area.x * 0.5f, area.x * 0.5f), top + pieceSize.y};
    if (initial) piece.position.y += RandomBetween(0.0f, area.y * 0.6f);
    piece.velocity = {RandomBetween(-60.0f, 60.0f), -RandomBetween(speedRange.x, speedRange.y)};
    // Replaces the random life by distance over speed, so a piece expires just below the bottom
    // edge. With the default sizes and a speed of 1000, that is (1920 + 68) / 1000, about 1.99
    // seconds. The lower speedRange bound must be above 0, since the speed is the divisor.
    piece.life = (area.y + pieceSize.y * 2.0f + (initial ? area.y * 0.6f : 0.0f)) / -piece.velocity.y;
  } else {
    // 90 degrees is straight up, so the pieces leave in an upward fan.
    float direction = glm::radians(RandomBetween(35.0f, 145.0f));
    float speed = RandomBetween(speedRange.x, speedRange.y);
    piece.position = {0.0f, 0.0f};
    piece.velocity = {std::cos(direction) * speed, std::sin(direction) * speed};
  }
  if (piece.image) {
    piece.image->sprite = texture;
    piece.image->color = colors.empty() ? glm::vec4(1.0f)
                                        : colors[static_cast<std::size_t>(
                                              RandomIndex(static_cast<int>(colors.size())))];
    piece.image->gameObject().SetActive(true);
  }
}

void ConfettiBurst::Play() {
  EnsurePieces();
  for (auto& piece : pieces) Respawn(piece, true);
  playing = true;
  ++playCount;
}

void ConfettiBurst::Update() {
  if (!playing) return;
  float dt = static_cast<float>(Engine::Runtime::Current().DeltaTime());
  bool anyAlive = false;
  for (auto& piece : pieces) {
    if (!piece.image || !piece.image->gameObject().ActiveSelf()) continue;
    piece.age += dt;
    if (piece.age >= piece.life) {
      if (rain) {
        // The recycled piece has age 0 again and goes on to move in this same frame.
        Respawn(piece, false);
      } else {
        piece.image->gameObject().SetActive(false);
        continue;
      }
    }
    anyAlive = true;
    // Rain keeps a constant speed, which the life computed in Respawn() relies on.
    if (!rain) piece.velocity.y += gravity * dt;
    piece.position += piece.velocity * dt;
    piece.angle += piece.spin * dt;
    auto* rect = Engine::UI::RectOf(piece.image);
    rect->anchoredPosition = piece.position;
    piece.image->transform().SetLocalEulerAngles({0.0f, 0.0f, piece.angle});
    // A burst piece fades over its last 0.4 seconds: with 0.1 left, alpha is 0.25.
    float fade = rain ? 1.0f : std::clamp((piece.life - piece.age) / 0.4f, 0.0f, 1.0f);
    piece.image->color.a = fade;
  }
  playing = anyAlive;
}
