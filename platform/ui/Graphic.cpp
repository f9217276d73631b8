/*
 * Fetches the RectTransform through GetComponent on each call, without caching it.
 */
#include "platform/ui/Graphic.h"

#include "platform/runtime/GameObject.h"
#include "platform/ui/RectTransform.h"

namespace Engine::UI {

RectTransform* Graphic::rectTransform() const { return GetComponent<RectTransform>(); }

}  // namespace Engine::UI
