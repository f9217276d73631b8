#pragma once
// Tweens: a value moved from where it is to a target over a duration, along an easing curve.
//
//   Tweens::Scale(ring.transform(), {1.4f, 1, 1.4f}, 0.15f)
//       .SetEase(Ease::InBack)
//       .SetUpdate(TweenUpdate::PhysicsStep)
//       .OnComplete([&] { ... });
//
// Contract:
// - A tween starts from the target's value when it is created and advances in the passes
//   (frames or physics steps, as chosen) after the one it was created in. A step consumes
//   exactly its delta; the tween completes in the first pass where its elapsed time reaches
//   the duration, writing the exact end value before its completion callback runs. So a
//   0.15 s tween on 0.02 s steps completes on the 8th step after its creation.
// - Frame tweens use game delta time (scaled) unless SetUnscaled(true); step tweens use the
//   fixed step (and stand still at time scale 0, as physics does).
// - A tween is bound to its target object; it ends silently once that object is destroyed.
// - Tweens::KillAll() stops and removes every running tween without callbacks; it is safe
//   inside a completion callback (tweens created afterwards in that callback live on).

#include <cstdint>
#include <functional>
#include <memory>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/runtime/Ref.h"
#include "platform/tween/Ease.h"

namespace Engine {

class Runtime;
class Transform;

enum class TweenUpdate { Frame, PhysicsStep };

class TweenManager;

// A handle to a tween; setters chain. All calls on a finished tween do nothing.
class TweenHandle {
 public:
  TweenHandle() = default;
  TweenHandle(TweenManager* manager, std::uint64_t id) : manager(manager), id(id) {}

  TweenHandle& SetEase(Ease ease);
  TweenHandle& SetUpdate(TweenUpdate mode);
  TweenHandle& SetUnscaled(bool unscaled);
  TweenHandle& SetDelay(float seconds);
  TweenHandle& OnComplete(std::function<void()> callback);
  bool IsActive() const;
  void Kill();
  std::uint64_t Id() const { return id; }

 private:
  TweenManager* manager = nullptr;
  std::uint64_t id = 0;
};

namespace Tweens {
// World position.
TweenHandle Move(Transform& target, glm::vec3 to, float duration);
TweenHandle MoveX(Transform& target, float to, float duration);
TweenHandle MoveY(Transform& target, float to, float duration);
TweenHandle MoveZ(Transform& target, float to, float duration);
TweenHandle MoveLocal(Transform& target, glm::vec3 to, float duration);
// Local scale and local rotation.
TweenHandle Scale(Transform& target, glm::vec3 to, float duration);
TweenHandle LocalRotate(Transform& target, glm::quat to, float duration);
// A plain value: `apply` receives the eased value every pass. The tween ends with `owner`'s
// object (pass the component that owns the effect).
TweenHandle Value(float from, float to, float duration, std::function<void(float)> apply,
                  std::weak_ptr<LifeToken> owner = {});
// Alpha of anything with Alpha() and SetAlpha(float) and a Life() token (UI images).
template <typename Target>
TweenHandle Alpha(Target& target, float to, float duration) {
  Target* pointer = &target;
  return Value(target.Alpha(), to, duration, [pointer](float a) { pointer->SetAlpha(a); }, target.Life());
}
void KillAll();
// Running tweens (for tests and the frame budget).
std::size_t Count();
}  // namespace Tweens

}  // namespace Engine
