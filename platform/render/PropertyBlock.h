#pragma once
// Per-renderer property overrides, e.g. the tint of a ring segment in "_Color". Tinted renderers
// still share their material and batch into one instanced draw; the colour travels per instance.

#include <map>
#include <string>

#include <glm/glm.hpp>

namespace Engine {

class PropertyBlock {
 public:
  static constexpr const char* COLOR = "_Color";

  void SetColor(const std::string& name, const glm::vec4& value) { colors[name] = value; }
  bool HasColor(const std::string& name) const { return colors.count(name) != 0; }
  // `fallback` when the block does not hold the property.
  glm::vec4 GetColor(const std::string& name, const glm::vec4& fallback = glm::vec4(1.0f)) const {
    auto it = colors.find(name);
    return it == colors.end() ? fallback : it->second;
  }
  void Clear() { colors.clear(); }
  bool IsEmpty() const { return colors.empty(); }

 private:
  std::map<std::string, glm::vec4> colors;
};

}  // namespace Engine
