#pragma once
// A loaded scene: a name and its root objects. The Runtime owns scenes; a scene is destroyed
// with every object in it when another scene replaces it.

#include <string>
#include <vector>

namespace Engine {

class GameObject;

// A value that names a scene; it stays valid after the scene itself is gone.
struct SceneInfo {
  std::string name;
  int handle = 0;
  bool operator==(const SceneInfo&) const = default;
};

class Scene {
 public:
  Scene(std::string name, int handle) : name(std::move(name)), handle(handle) {}
  const std::string& Name() const { return name; }
  int Handle() const { return handle; }
  SceneInfo Info() const { return {name, handle}; }
  const std::vector<GameObject*>& RootObjects() const { return roots; }

 private:
  friend class GameObject;
  friend class Runtime;
  std::string name;
  int handle;
  std::vector<GameObject*> roots;  // in sibling order
};

}  // namespace Engine
