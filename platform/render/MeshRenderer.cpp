/*
 * Reads placement and layer from the owning object on each call, storing neither.
 */
#include "platform/render/MeshRenderer.h"

#include "platform/runtime/GameObject.h"

namespace Engine {

glm::mat4 MeshRenderer::WorldMatrix() const { return transform().LocalToWorldMatrix(); }
int MeshRenderer::RenderLayer() const { return gameObject().Layer(); }

}  // namespace Engine
