#pragma once
// The game scene's particle presets: how each effect of the world looks and moves. The scene
// makes the emitters and places them; these fill in their settings.

namespace Engine {
class ParticleSystem;
}

namespace GameEffects {

void HitSplash(Engine::ParticleSystem& system);
void BallTrail(Engine::ParticleSystem& system, float radius);
void ComboFire(Engine::ParticleSystem& system, float radius);
void WinConfetti(Engine::ParticleSystem& system);
void FinishSplash(Engine::ParticleSystem& system);

}  // namespace GameEffects
