#pragma once
// Runs Init() of every initialisable data asset once at start-up, in order, then removes
// itself from its object. It must wake before the first level is fetched.

#include <memory>
#include <vector>

#include "gameplay/DataAsset.h"
#include "platform/runtime/Component.h"

class Initialiser : public Engine::Component {
 public:
  std::vector<std::shared_ptr<Corvane::DataAsset>> m_InitObjects;
  void Awake() override;
};
