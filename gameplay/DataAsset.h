#pragma once
// Design-time data assets (level database, tuning, colour presets) and the one-operation
// initialisation interface that the start-up initialiser runs once per asset.

namespace Corvane {

class DataAsset {
 public:
  virtual ~DataAsset() = default;
};

// An asset that prepares itself once before first use (the level database links each level to
// its ring template).
class IInitialized {
 public:
  virtual ~IInitialized() = default;
  virtual void Init() = 0;
};

}  // namespace Corvane
