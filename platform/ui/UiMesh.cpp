/*
 * Collects triangles in the order they are added and groups neighbours with equal texture and clip
 * state into one draw command. SetTexture and SetClip only record state; Command compares it when
 * geometry arrives.
 */
#include "platform/ui/UiMesh.h"

namespace Engine::UI {

void UiMesh::Clear() {
  vertices.clear();
  indices.clear();
  commands.clear();
  currentTexture = nullptr;
  clip = false;
}

UiDrawCommand& UiMesh::Command() {
  // The rectangles are compared only while clipping is on, so a stale clipRect does not split a
  // batch.
  if (commands.empty() || commands.back().texture != currentTexture || commands.back().clip != clip ||
      (clip && commands.back().clipRect != clipRect)) {
    UiDrawCommand command;
    command.texture = currentTexture;
    command.firstIndex = static_cast<uint32_t>(indices.size());
    command.clip = clip;
    command.clipRect = clipRect;
    commands.push_back(command);
  }
  return commands.back();
}

void UiMesh::AddQuad(const UiVertex& bl, const UiVertex& br, const UiVertex& tr, const UiVertex& tl) {
  // Fetched before the indices grow, because a new command takes its firstIndex from the current
  // index count.
  UiDrawCommand& command = Command();
  auto base = static_cast<uint32_t>(vertices.size());
  vertices.push_back(bl);
  vertices.push_back(br);
  vertices.push_back(tr);
  vertices.push_back(tl);
  for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(base + i);
  command.indexCount += 6;
}

void UiMesh::AddFan(const UiVertex& center, const std::vector<UiVertex>& rim) {
  // Fewer than two rim points form no triangle; leaving here also avoids opening an empty command.
  if (rim.size() < 2) return;
  UiDrawCommand& command = Command();
  auto base = static_cast<uint32_t>(vertices.size());
  vertices.push_back(center);
  for (const auto& v : rim) vertices.push_back(v);
  for (uint32_t i = 0; i + 1 < rim.size(); ++i) {
    indices.push_back(base);
    indices.push_back(base + 1 + i);
    indices.push_back(base + 2 + i);
    command.indexCount += 3;
  }
}

}  // namespace Engine::UI
