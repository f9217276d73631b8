/*
 * Gives ad placements a printable name and banner views their ids, counted up from 1.
 */
#include "platform/ads/AdTypes.h"

namespace Engine::Ads {

std::string_view ToString(PlaceholderName placement) {
  switch (placement) {
    case PlaceholderName::Default:
      return "Default";
  }
  return "Unknown";
}

int ConsoliAdsBannerView::NextId() {
  static int last = 0;
  return ++last;
}

}  // namespace Engine::Ads
