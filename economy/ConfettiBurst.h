#pragma once
// A burst of interface confetti: small sprite pieces thrown up from the object's centre that
// tumble and fall under gravity, fading out. Used for the lucky wheel's claim (with the piece's
// confetti texture) and, looping, for the coin confetti layer. Advances on frames in game time.

#include <vector>

#include <glm/glm.hpp>

#include "platform/runtime/Component.h"
#include "platform/ui/Sprite.h"

namespace Engine::UI {
class Image;
}

class ConfettiBurst : public Engine::Component {
 public:
  int pieceCount = 40;
  float lifetime = 2.2f;
  float gravity = -1400.0f;           // canvas units per second squared
  glm::vec2 speedRange{500.0f, 1100.0f};
  glm::vec2 pieceSize{34.0f, 34.0f};
  bool rain = false;                  // pieces fall from the top edge instead of bursting
  glm::vec2 area{1080.0f, 1920.0f};   // rain: the width pieces start across and the fall height
  std::vector<glm::vec4> colors{{1.0f, 0.84f, 0.2f, 1.0f}};

  void SetTexture(Engine::UI::SpritePtr sprite) { texture = std::move(sprite); }
  const Engine::UI::SpritePtr& GetTexture() const { return texture; }
  // Throws a new set of pieces.
  void Play();
  bool IsPlaying() const { return playing; }
  int PlayCount() const { return playCount; }

  void OnEnable() override;
  void Update() override;

 private:
  struct Piece {
    Engine::UI::Image* image = nullptr;
    glm::vec2 position{0.0f};
    glm::vec2 velocity{0.0f};
    float spin = 0.0f;
    float angle = 0.0f;
    float age = 0.0f;
    float life = 1.0f;
  };
  void EnsurePieces();
  void Respawn(Piece& piece, bool initial);

  Engine::UI::SpritePtr texture;
  std::vector<Piece> pieces;
  bool playing = false;
  int playCount = 0;
};
