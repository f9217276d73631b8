/*
 * Places an object in a tree of transforms and converts between its local space and the world.
 * Local position, rotation and scale are the stored values, and the world matrix and its inverse
 * are caches rebuilt on demand. Setters change the local values and then mark the whole subtree
 * dirty, while matrix reads pull fresh parent matrices up the chain. World-space setters first
 * convert into the parent's space and go through the local ones. Reparenting and sibling order
 * edit the parent's child list, with root objects ordered through their owner instead.
 */
#include "platform/runtime/Transform.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/runtime/GameObject.h"
#include "platform/runtime/Log.h"

namespace Engine {
namespace {
// Angles are in degrees. The product turns a vector about Z first, then X, then Y, and
// LocalEulerAngles must be changed along with this order.
glm::quat FromEuler(glm::vec3 degrees) {
  glm::vec3 r = glm::radians(degrees);
  glm::quat qx = glm::angleAxis(r.x, glm::vec3(1, 0, 0));
  glm::quat qy = glm::angleAxis(r.y, glm::vec3(0, 1, 0));
  glm::quat qz = glm::angleAxis(r.z, glm::vec3(0, 0, 1));
  return qy * qx * qz;
}
}  // namespace

// Visits every descendant, even those already dirty, because each version must rise on every
// change. A dirty node therefore never has a clean descendant, which lets LocalToWorldMatrix test
// only its own flag.
void Transform::MarkDirty() {
  // Iterative walk: deep hierarchies must not recurse. The stack is kept between calls, so
  // moving objects every frame allocates nothing; nothing in the walk calls out, so it cannot
  // be re-entered.
  thread_local std::vector<Transform*> stack;
  stack.clear();
  stack.push_back(this);
  while (!stack.empty()) {
    Transform* t = stack.back();
    stack.pop_back();
    t->worldDirty = true;
    t->inverseDirty = true;
    ++t->version;
    for (Transform* child : t->children) stack.push_back(child);
  }
}

void Transform::SetLocalPosition(glm::vec3 position) {
  localPosition = position;
  MarkDirty();
}
void Transform::SetLocalRotation(glm::quat rotation) {
  // Rotate multiplies onto the stored value again and again, so normalizing here keeps rounding
  // errors from building up.
  localRotation = glm::normalize(rotation);
  MarkDirty();
}
void Transform::SetLocalScale(glm::vec3 scale) {
  localScale = scale;
  MarkDirty();
}

glm::vec3 Transform::LocalEulerAngles() const {
  // Inverse of Y * X * Z.
  glm::mat3 m = glm::mat3_cast(localRotation);
  // Rounding can push the sine slightly past 1, where asin would return NaN.
  float x = std::asin(std::clamp(-m[2][1], -1.0f, 1.0f));
  float y, z;
  if (std::abs(m[2][1]) < 0.9999f) {
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    // Within about 0.8 degrees of straight up or down, Y and Z turn about nearly the same axis, so
    // Z is fixed at 0 and Y takes the whole turn.
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0.0f;
  }
  glm::vec3 degrees = glm::degrees(glm::vec3(x, y, z));
  // Negative angles wrap, so a stored -90 reads back as 270.
  for (int i = 0; i < 3; ++i)
    if (degrees[i] < 0.0f) degrees[i] += 360.0f;
  return degrees;
}

void Transform::SetLocalEulerAngles(glm::vec3 degrees) { SetLocalRotation(FromEuler(degrees)); }

const glm::mat4& Transform::LocalToWorldMatrix() const {
  if (worldDirty) {
    glm::mat4 local = glm::translate(glm::mat4(1.0f), localPosition) * glm::mat4_cast(localRotation) *
                      glm::scale(glm::mat4(1.0f), localScale);
    worldMatrix = parent ? parent->LocalToWorldMatrix() * local : local;
    worldDirty = false;
  }
  return worldMatrix;
}

glm::mat4 Transform::WorldToLocalMatrix() const {
  // Reading the world matrix clears worldDirty alone, so the inverse needs its own flag to know it
  // is still stale.
  if (inverseDirty || worldDirty) {
    inverseWorldMatrix = glm::inverse(LocalToWorldMatrix());
    inverseDirty = false;
  }
  return inverseWorldMatrix;
}

glm::vec3 Transform::Position() const { return glm::vec3(LocalToWorldMatrix()[3]); }

void Transform::SetPosition(glm::vec3 worldPosition) {
  SetLocalPosition(parent ? parent->InverseTransformPoint(worldPosition) : worldPosition);
}

glm::quat Transform::Rotation() const { return parent ? parent->Rotation() * localRotation : localRotation; }

void Transform::SetRotation(glm::quat worldRotation) {
  SetLocalRotation(parent ? glm::inverse(parent->Rotation()) * worldRotation : worldRotation);
}

// Multiplies scales per axis and ignores rotation between levels, so it is only approximate under
// a rotated, unevenly scaled parent.
glm::vec3 Transform::LossyScale() const { return parent ? parent->LossyScale() * localScale : localScale; }

void Transform::Rotate(glm::vec3 eulerDegrees, Space relativeTo) {
  glm::quat delta = FromEuler(eulerDegrees);
  // Multiplying on the right turns about the object's own axes, on the left about the world's.
  if (relativeTo == Space::Self)
    SetLocalRotation(localRotation * delta);
  else
    SetRotation(delta * Rotation());
}

void Transform::Translate(glm::vec3 offset, Space relativeTo) {
  // The offset is rotated but not scaled, so a self-space move covers the same world distance at
  // any scale.
  if (relativeTo == Space::Self)
    SetPosition(Position() + Rotation() * offset);
  else
    SetPosition(Position() + offset);
}

glm::vec3 Transform::TransformPoint(glm::vec3 p) const { return glm::vec3(LocalToWorldMatrix() * glm::vec4(p, 1.0f)); }
glm::vec3 Transform::InverseTransformPoint(glm::vec3 p) const { return glm::vec3(WorldToLocalMatrix() * glm::vec4(p, 1.0f)); }
glm::vec3 Transform::TransformDirection(glm::vec3 d) const { return Rotation() * d; }
glm::vec3 Transform::Forward() const { return Rotation() * glm::vec3(0, 0, -1); }
glm::vec3 Transform::Up() const { return Rotation() * glm::vec3(0, 1, 0); }
glm::vec3 Transform::Right() const { return Rotation() * glm::vec3(1, 0, 0); }

void Transform::DetachFromParent() {
  if (!parent) return;
  std::erase(parent->children, this);
  parent = nullptr;
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
  if (newParent == parent) return;
  // Walking up from the new parent also catches an object being parented to itself. A null parent
  // skips the loop and makes this a root.
  for (Transform* t = newParent; t; t = t->parent) {
    if (t == this) {
      Log::Error("[Transform] SetParent refused: '" + owner.Name() + "' cannot become a child of its own descendant");
      return;
    }
  }
  // Must be read before detaching, while the old parent chain still defines them.
  glm::vec3 worldPosition = Position();
  glm::quat worldRotation = Rotation();
  glm::vec3 worldScale = LossyScale();

  DetachFromParent();
  parent = newParent;
  if (parent) parent->children.push_back(this);
  owner.OnParentChanged();

  if (worldPositionStays) {
    glm::vec3 parentScale = parent ? parent->LossyScale() : glm::vec3(1.0f);
    localPosition = parent ? parent->InverseTransformPoint(worldPosition) : worldPosition;
    localRotation = parent ? glm::inverse(parent->Rotation()) * worldRotation : worldRotation;
    // Dividing by the size and restoring the sign keeps mirrored parents right: world 6 under
    // parent -2 gives -3. A zero parent axis yields 0 instead of a division by zero.
    localScale = worldScale / glm::max(glm::abs(parentScale), glm::vec3(1e-12f)) * glm::sign(parentScale);
  }
  MarkDirty();
  // The new parent decides whether this subtree is active in the hierarchy; recomputed once the
  // placement is settled, so enable and disable callbacks see the object where it now stands.
  owner.HierarchyActivationChanged();
}

Transform* Transform::Root() {
  Transform* t = this;
  while (t->parent) t = t->parent;
  return t;
}

// Searches direct children only and returns the first match in sibling order.
Transform* Transform::Find(std::string_view name) const {
  for (Transform* child : children)
    if (child->owner.Name() == name) return child;
  return nullptr;
}

// A transform counts as a child of itself.
bool Transform::IsChildOf(const Transform& ancestor) const {
  for (const Transform* t = this; t; t = t->parent)
    if (t == &ancestor) return true;
  return false;
}

int Transform::SiblingIndex() const {
  if (!parent) return owner.RootIndex();
  auto it = std::find(parent->children.begin(), parent->children.end(), this);
  return static_cast<int>(it - parent->children.begin());
}

void Transform::SetSiblingIndex(int index) {
  if (!parent) {
    owner.SetRootIndex(index);
    return;
  }
  auto& list = parent->children;
  std::erase(list, this);
  // The index is the final position, counted after removal: moving A to 1 in A, B, C gives B, A,
  // C.
  index = std::clamp(index, 0, static_cast<int>(list.size()));
  list.insert(list.begin() + index, this);
  // Order does not affect the matrices, so only this version rises and no subtree is marked dirty.
  ++version;
}

// Under a parent, the huge index is clamped to the end of the list.
void Transform::SetAsLastSibling() { SetSiblingIndex(1 << 30); }

std::uint64_t Transform::Version() const { return version; }

}  // namespace Engine
