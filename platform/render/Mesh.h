#pragma once
// Mesh data (positions, normals, uv, triangle indices) with a lazily created VAO/VBO/IBO.
// Editing the arrays and calling MarkDirty() re-uploads at the next bind.

#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace Engine {

struct Vertex {
  glm::vec3 position;
  glm::vec3 normal;
  glm::vec2 uv;
};

class Mesh {
 public:
  Mesh() = default;
  explicit Mesh(std::string name) : name(std::move(name)) {}
  ~Mesh();
  Mesh(const Mesh&) = delete;
  Mesh& operator=(const Mesh&) = delete;

  std::string name;
  std::vector<Vertex> vertices;
  std::vector<uint32_t> indices;
  // Where the mesh sits in its own space (for a pre-broken piece: the piece's centre, so it can
  // be placed and thrown from there).
  glm::vec3 localCenter{0.0f};

  void MarkDirty() { dirty = true; }
  int IndexCount() const { return int(indices.size()); }
  int TriangleCount() const { return int(indices.size() / 3); }
  glm::vec3 BoundsMin() const;
  glm::vec3 BoundsMax() const;

  // Binds the VAO (uploading first if needed). Vertex attributes 0..2 are position, normal, uv;
  // the renderer points attributes 3 and up at its per-instance buffer. False without a context.
  bool Bind();

 private:
  bool dirty = true;
  unsigned vao = 0, vbo = 0, ibo = 0;
  unsigned generation = 0;
};

}  // namespace Engine
