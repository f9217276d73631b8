#pragma once
// Gameplay tuning (a data asset). The defaults are those of a fresh asset; the shipped values
// come from content/levels.json ("tuning").

#include "gameplay/DataAsset.h"

struct ProjectData : Corvane::DataAsset {
  bool isOrthographicCamera = false;
  int comboStartColums = 2;          // rings of one press before the combo meter fills
  int comboRequireColums = 20;       // rings that fill the meter from empty
  float comboActiveTime = 2.5f;      // seconds a full meter takes to drain
  float platformsRotationSpeed = 60.0f;  // degrees per second, the tower's spin
  float playerFallTime = 0.05f;      // seconds of one drop onto the next ring
  float playerSafeTime = 0.05f;      // grace over an obstacle after a break in this press
};
