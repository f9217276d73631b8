#pragma once
// The order of the systems inside a frame phase (Runtime::AddSystem runs lower orders first).
// Every order lives here, so the sequence of a phase reads in one place (docs/ARCHITECTURE.md
// has the whole frame).

namespace Engine::SystemOrder {

// BeforeFrame
inline constexpr int SIMULATED_BACKEND_CLOCK = -1200;  // the embedded backend's clock of a simulated run
inline constexpr int AUTOPLAY_INPUT = -1100;   // autoplay's presses, before input is dispatched
inline constexpr int INPUT_DISPATCH = -1000;   // pointer events to the interface and the input zone
inline constexpr int STAND_IN_ADS = 50;        // the desktop stand-in ad network's callbacks
inline constexpr int STAND_IN_PROVIDERS = 60;  // the desktop stand-in survey and offerwall providers
inline constexpr int HTTP_PUMP = 100;          // libcurl's multi pump: web answers
inline constexpr int AUTOPLAY_LATE = 100000;   // autoplay's checks, after every other system

// PhysicsStep
inline constexpr int PHYSICS_WORLD = -100;     // rigid bodies, before the tweens on steps

// AfterPhysicsStep
inline constexpr int AUTOPLAY_STEP = 0;        // autoplay's decisions at the end of each step

// Any phase: a system with no neighbour it must precede or follow.
inline constexpr int DEFAULT = 0;

}  // namespace Engine::SystemOrder
