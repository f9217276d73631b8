/*
 * Fills one wheel slice from the live FortuneWheelManager's record for its index, then hands the
 * chosen icon back to that record.
 */
#include "economy/PieceObject.h"

#include <string>

#include "economy/FortuneWheelManager.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

void PieceObject::SetValues(int pieceNo) {
  // The index is kept even when no wheel is live or the number is out of range; the visuals then
  // stay as they were.
  index = pieceNo;
  FortuneWheelManager* wheel = FortuneWheelManager::ins;
  if (!wheel || pieceNo < 0 || pieceNo >= static_cast<int>(wheel->PiecesOfWheel.size())) return;
  PieceFeatures& record = wheel->PiecesOfWheel[static_cast<std::size_t>(pieceNo)];

  if (backgroundImage) {
    if (wheel->useCustomBackgrounds) {
      // White leaves the custom picture untinted; a slice past the end of CustomBackgrounds keeps
      // its earlier sprite.
      backgroundImage->color = glm::vec4(1.0f);
      if (pieceNo < static_cast<int>(wheel->CustomBackgrounds.size()))
        backgroundImage->sprite = wheel->CustomBackgrounds[static_cast<std::size_t>(pieceNo)];
    } else {
      backgroundImage->color = record.backgroundColor;
      backgroundImage->sprite = record.backgroundSprite;
    }
  }
  rewardCategory = record.rewardCategory;
  if (rewardAmount) rewardAmount->SetText(std::to_string(record.rewardAmount));
  // The last matching category icon wins.
  for (const auto& entry : wheel->categoryIcons) {
    if (entry.category != rewardCategory) continue;
    if (rewardIcon) rewardIcon->sprite = entry.rewardIcon;
    record.rewardIcon = entry.rewardIcon;
  }
}
