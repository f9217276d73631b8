#pragma once
// A linked GLSL ES 3.00 program. Compiled lazily on first Use() with a current context, so a
// material can be made before the window exists (headless gameplay tests never compile one).

#include <string>
#include <unordered_map>

#include <glm/glm.hpp>

namespace Engine {

class ShaderProgram {
 public:
  ShaderProgram(std::string name, std::string vertexSource, std::string fragmentSource);
  ~ShaderProgram();
  ShaderProgram(const ShaderProgram&) = delete;
  ShaderProgram& operator=(const ShaderProgram&) = delete;

  const std::string& Name() const { return name; }
  // Compiles and links if needed; false (logged once) when the program is broken.
  bool Use();
  bool IsValid() const { return program != 0; }
  unsigned Handle() const { return program; }

  int Location(const char* uniform);
  void Set(const char* uniform, int value);
  void Set(const char* uniform, float value);
  void Set(const char* uniform, const glm::vec2& value);
  void Set(const char* uniform, const glm::vec3& value);
  void Set(const char* uniform, const glm::vec4& value);
  void Set(const char* uniform, const glm::mat4& value);

 private:
  bool Build();
  std::string name, vertexSource, fragmentSource;
  unsigned program = 0;
  unsigned generation = 0;
  bool failed = false;
  std::unordered_map<std::string, int> locations;
};

}  // namespace Engine
