/*
 * Calls Init on the listed assets that implement IInitialized; null and other entries are skipped.
 */
#include "gameplay/Initialiser.h"

#include "platform/runtime/GameObject.h"

void Initialiser::Awake() {
  for (const auto& asset : m_InitObjects)
    if (auto* initialised = dynamic_cast<Corvane::IInitialized*>(asset.get())) initialised->Init();
  Engine::GameObject::Destroy(this);
}
