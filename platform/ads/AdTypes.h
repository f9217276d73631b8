#pragma once
// Values shared by the ad-mediation boundary and its callers.

#include <string>
#include <string_view>

namespace Engine::Ads {

// The mediation SDK's placement names. The game uses one placement for every format; the
// value is the SDK's, so a device build can pass it through unchanged.
enum class PlaceholderName : int {
  Default = 27,
};

std::string_view ToString(PlaceholderName placement);

// What the ad network's server passes back to the app's backend in its signed reward callback
// when a rewarded video is watched to its end (server-side verification): the player, and
// the app's own id for this reward, which the app's credit for it names.
struct ServerSideVerificationOptions {
  std::string userId;
  std::string customData;
};

// How a banner is laid out; PORTAL is the SDK's own choice of size and place (a strip at the
// bottom of the screen).
enum class BannerType { PORTAL };

// Animation of an icon ad.
enum class IconAnimationType { NONE = 0, SHAKE = 1, PULSE = 2 };

// A handle for one banner. The caller creates it once and passes the same view to every show
// and hide; the network keys its banner state by the view.
class ConsoliAdsBannerView {
 public:
  ConsoliAdsBannerView() : id(NextId()) {}
  explicit ConsoliAdsBannerView(BannerType type) : type(type), id(NextId()) {}

  BannerType Type() const { return type; }
  int Id() const { return id; }

 private:
  static int NextId();
  BannerType type = BannerType::PORTAL;
  int id;
};

}  // namespace Engine::Ads
