#pragma once
// An object template: a named builder that fills a fresh root object with children and
// components. Instantiating one builds the whole object first and wakes it afterwards, so the
// builder can wire references between the parts before any Awake runs.

#include <functional>
#include <memory>
#include <string>

namespace Engine {

class GameObject;

struct Prefab {
  std::string name;
  std::function<void(GameObject& root)> build;
  explicit operator bool() const { return static_cast<bool>(build); }
};

using PrefabRef = std::shared_ptr<const Prefab>;

inline PrefabRef MakePrefab(std::string name, std::function<void(GameObject&)> build) {
  return std::make_shared<const Prefab>(Prefab{std::move(name), std::move(build)});
}

}  // namespace Engine
