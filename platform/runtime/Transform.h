#pragma once
// Placement of a game object: local position, rotation (a quaternion) and scale relative to
// its parent, and the ordered list of its children. World values are derived on demand and
// cached until this transform or one of its parents changes.
//
// Axes: right-handed, +Y up, angles in degrees where an API takes Euler angles (applied in
// the order Z, X, Y, i.e. rotation = Y * X * Z).

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <string_view>
#include <vector>

namespace Engine {

class GameObject;

enum class Space { Self, World };

class Transform {
 public:
  explicit Transform(GameObject& owner) : owner(owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  GameObject& gameObject() const { return owner; }

  glm::vec3 LocalPosition() const { return localPosition; }
  glm::quat LocalRotation() const { return localRotation; }
  glm::vec3 LocalScale() const { return localScale; }
  void SetLocalPosition(glm::vec3 position);
  void SetLocalRotation(glm::quat rotation);
  void SetLocalScale(glm::vec3 scale);
  glm::vec3 LocalEulerAngles() const;
  void SetLocalEulerAngles(glm::vec3 degrees);

  glm::vec3 Position() const;
  void SetPosition(glm::vec3 worldPosition);
  glm::quat Rotation() const;
  void SetRotation(glm::quat worldRotation);
  // World scale, ignoring any shear that rotated non-uniform parents introduce.
  glm::vec3 LossyScale() const;

  // Rotates by Euler angles (degrees) about local or world axes.
  void Rotate(glm::vec3 eulerDegrees, Space relativeTo = Space::Self);
  void Translate(glm::vec3 offset, Space relativeTo = Space::Self);

  const glm::mat4& LocalToWorldMatrix() const;
  glm::mat4 WorldToLocalMatrix() const;
  glm::vec3 TransformPoint(glm::vec3 localPoint) const;
  glm::vec3 InverseTransformPoint(glm::vec3 worldPoint) const;
  glm::vec3 TransformDirection(glm::vec3 localDirection) const;
  glm::vec3 Forward() const;  // local -Z in world space
  glm::vec3 Up() const;
  glm::vec3 Right() const;

  Transform* Parent() const { return parent; }
  // Re-parents; with worldPositionStays the world placement is kept, otherwise the local one.
  // A null parent moves the object to the root of its scene. Refuses (and logs) a cycle.
  void SetParent(Transform* newParent, bool worldPositionStays = true);
  Transform* Root();
  int ChildCount() const { return static_cast<int>(children.size()); }
  Transform* GetChild(int index) const { return children.at(static_cast<std::size_t>(index)); }
  const std::vector<Transform*>& Children() const { return children; }
  // Direct child by name, or null.
  Transform* Find(std::string_view name) const;
  bool IsChildOf(const Transform& ancestor) const;

  int SiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  void SetAsLastSibling();

  // Bumped whenever the world placement may have changed; renderers use it to skip work.
  std::uint64_t Version() const;

 private:
  friend class GameObject;
  friend class Runtime;
  void MarkDirty();
  void DetachFromParent();

  GameObject& owner;
  glm::vec3 localPosition{0.0f};
  glm::quat localRotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 localScale{1.0f};
  Transform* parent = nullptr;
  std::vector<Transform*> children;
  mutable glm::mat4 worldMatrix{1.0f};
  mutable bool worldDirty = true;
  // The inverse of worldMatrix, kept until the placement changes: children moved in world
  // space (flying ring segments) each ask their parent for it.
  mutable glm::mat4 inverseWorldMatrix{1.0f};
  mutable bool inverseDirty = true;
  std::uint64_t version = 1;
};

}  // namespace Engine
