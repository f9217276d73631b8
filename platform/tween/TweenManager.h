#pragma once
// Runs the tweens of one runtime (a runtime service: Runtime::Service<TweenManager>()).
// Tweens live in reusable slots, so starting and finishing tweens during play allocates
// nothing once the slots have grown to the busiest moment.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/runtime/Ref.h"
#include "platform/tween/Tween.h"

namespace Engine {

class Runtime;
class Transform;

class TweenManager {
 public:
  explicit TweenManager(Runtime& runtime);
  ~TweenManager();
  TweenManager(const TweenManager&) = delete;
  TweenManager& operator=(const TweenManager&) = delete;

  enum class Property { WorldPosition, WorldX, WorldY, WorldZ, LocalPosition, LocalScale, LocalRotation, Value };

  struct State {
    std::uint32_t generation = 0;
    std::uint64_t sequence = 0;  // order of creation: tweens advance in this order
    bool alive = false;
    bool killed = false;
    bool hasTarget = false;  // bound to an object's life
    Property property = Property::Value;
    TweenUpdate mode = TweenUpdate::Frame;
    bool unscaled = false;
    Ease ease = Ease::Linear;
    float duration = 0, delay = 0, elapsed = 0;
    std::uint64_t bornFrame = 0, bornStep = 0;
    Transform* transform = nullptr;
    glm::vec3 fromVector{0}, toVector{0};
    glm::quat fromRotation{1, 0, 0, 0}, toRotation{1, 0, 0, 0};
    float fromValue = 0, toValue = 0;
    std::function<void(float)> apply;
    std::function<void()> onComplete;
    std::weak_ptr<LifeToken> target;
  };

  TweenHandle StartTransform(Transform& transform, Property property, glm::vec3 to, float duration);
  TweenHandle StartRotation(Transform& transform, glm::quat to, float duration);
  TweenHandle StartValue(float from, float to, float duration, std::function<void(float)> apply,
                         std::weak_ptr<LifeToken> owner);
  State* Find(std::uint64_t id);
  void Kill(std::uint64_t id);
  void KillAll();
  std::size_t Count() const;

  // Advances the tweens of one mode by `delta` seconds (the runtime's systems call these).
  void Advance(TweenUpdate mode, float scaledDelta, float unscaledDelta);

 private:
  std::uint64_t Allocate(State*& state);
  void Release(std::uint32_t slot);
  void Write(State& state, float eased);

  Runtime& runtime;
  std::vector<State> slots;
  std::vector<std::uint32_t> freeSlots;
  std::vector<std::uint32_t> advanceOrder;  // reused by Advance
  std::uint64_t nextSequence = 0;
  std::uint64_t frameSystem = 0, stepSystem = 0;
};

}  // namespace Engine
