#pragma once
// Runs started routines in the frame phases their waits name. Owned by the Runtime.

#include <memory>
#include <vector>

#include "platform/runtime/Routine.h"

namespace Engine {

class RoutineScheduler {
 public:
  RoutineScheduler() = default;
  ~RoutineScheduler();
  RoutineScheduler(const RoutineScheduler&) = delete;
  RoutineScheduler& operator=(const RoutineScheduler&) = delete;

  // Runs the routine at once up to its first wait. Returns an empty handle when it finished
  // without waiting.
  RoutineHandle Start(Routine routine, const void* owner);
  void Stop(RoutineHandle handle);
  void StopOwner(const void* owner);
  void StopAll();
  bool IsRunning(RoutineHandle handle) const;
  std::size_t Count() const;

  // Frame phase: timed waits, next-frame waits and conditions.
  void ResumeFramePhase(double gameTime, double realTime, std::uint64_t frame);
  void ResumePhysicsStep(std::uint64_t step);
  void ResumeEndOfFrame();
  // Destroys the frames of finished and stopped routines.
  void Compact();

 private:
  void Resume(RoutineState& state);
  std::vector<std::unique_ptr<RoutineState>> states;
  // Reused so that routines started and ended every few frames (effects, bounces) allocate
  // nothing once the game has warmed up.
  std::vector<std::unique_ptr<RoutineState>> spareStates;
  std::vector<std::unique_ptr<RoutineState>> dead;
  std::uint64_t lastId = 0;
  int running = 0;  // nesting of Resume calls; frames are only destroyed at depth 0
};

}  // namespace Engine
