/*
 * Reduces the watched objects to one flag, then switches only followers whose own state differs.
 * An empty watched list counts as none active.
 */
#include "economy/ActiveFollower.h"

void ActiveFollower::Apply() {
  bool any = false;
  for (Engine::GameObject* object : watched)
    if (object && object->ActiveSelf()) any = true;
  bool show = whileNoneActive ? !any : any;
  for (Engine::GameObject* follower : followers)
    if (follower && follower->ActiveSelf() != show) follower->SetActive(show);
}
