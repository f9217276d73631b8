/*
 * Mirrors vertex and index arrays into GL buffers on demand. Bind creates the objects, uploads
 * while the dirty flag is set and leaves the vertex array bound for the caller. The object names
 * are valid for one context generation only, so Bind and the destructor compare generations before
 * using them.
 */
#include "platform/render/Mesh.h"

#include <cstddef>

#include "platform/render/GL.h"

namespace Engine {

Mesh::~Mesh() {
  // After a context change the same numbers may name other objects, so stale names are dropped,
  // not deleted.
  if (vao && generation == GL::ContextGeneration() && GL::HasContext()) {
    GLuint a = vao, b[2] = {vbo, ibo};
    glDeleteVertexArrays(1, &a);
    glDeleteBuffers(2, b);
  }
}

glm::vec3 Mesh::BoundsMin() const {
  if (vertices.empty()) return glm::vec3(0.0f);
  glm::vec3 m = vertices[0].position;
  for (const auto& v : vertices) m = glm::min(m, v.position);
  return m;
}

glm::vec3 Mesh::BoundsMax() const {
  if (vertices.empty()) return glm::vec3(0.0f);
  glm::vec3 m = vertices[0].position;
  for (const auto& v : vertices) m = glm::max(m, v.position);
  return m;
}

bool Mesh::Bind() {
  if (!GL::HasContext()) return false;
  if (vao && generation != GL::ContextGeneration()) {
    // The new context has none of the old buffers; the arrays in memory are the source for the new
    // upload.
    vao = vbo = ibo = 0;
    dirty = true;
  }
  if (!vao) {
    GLuint a = 0, b[2] = {0, 0};
    glGenVertexArrays(1, &a);
    glGenBuffers(2, b);
    vao = a;
    vbo = b[0];
    ibo = b[1];
    generation = GL::ContextGeneration();
    dirty = true;
  }
  glBindVertexArray(vao);
  if (dirty) {
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, uv)));
    // The vertex array records this binding, so it must be made while vao is bound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint32_t)), indices.data(),
                 GL_STATIC_DRAW);
    dirty = false;
  }
  return true;
}

}  // namespace Engine
