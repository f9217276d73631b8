#pragma once
// A smash effect sold in the shop: an authored record (content/shop/effects.json). Each
// variant is a burst template (a parent particle system with child systems); one is picked at
// random each time the effect is applied or previewed.

#include <string>
#include <vector>

#include "platform/runtime/Prefab.h"

struct Explosion {
  std::string explosionName;
  std::string explosionId;        // unique; the backend's catalogue item id
  std::string explosionCategory;  // price group
  int explosionCost = 0;          // base price in coins
  std::vector<Engine::PrefabRef> explosionVariant;  // at least one
  bool isDefaultExplosion = false;
};
