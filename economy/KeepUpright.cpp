/*
 * Overwrites the object's rotation outright, so repeated calls never accumulate.
 */
#include "economy/KeepUpright.h"

#include "platform/runtime/Transform.h"

// glm::quat takes w first, so this is the identity.
void KeepUpright::Apply() { transform().SetRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f)); }
