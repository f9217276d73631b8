#pragma once
// How the stand-in ad network's house creatives look in the game: drawn with the interface kit
// (its card, pill and button shapes, its ink and white), each in its own accent colour. The
// advertising front's start-up module installs it on the stand-in network.

#include "platform/ads/StandInCreatives.h"

namespace App {

Engine::GameObject* PaintHouseCreative(Engine::GameObject* area, Engine::Ads::CreativeKind kind,
                                       const Engine::Ads::HouseCreative& creative);

}  // namespace App
