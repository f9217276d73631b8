/*
 * Brings a tab forward by changing its sibling position; null is ignored.
 */
#include "app/ui/TabsController.h"

#include "platform/runtime/GameObject.h"
#include "platform/runtime/Transform.h"

void TabsController::SetTabFront(Engine::GameObject* tabObject) {
  if (tabObject) tabObject->transform().SetSiblingIndex(tabCount);
}
