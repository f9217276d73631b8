/*
 * Process-wide context state; the generation starts at 1, so a zero-initialised copy differs from
 * the first one.
 */
#include "platform/render/GL.h"

namespace Engine::GL {
namespace {
unsigned generation = 1;
bool hasContext = false;
}  // namespace

unsigned ContextGeneration() { return generation; }
void BumpContextGeneration() { ++generation; }
bool HasContext() { return hasContext; }
void SetHasContext(bool has) { hasContext = has; }

}  // namespace Engine::GL
