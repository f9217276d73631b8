#pragma once
// The one place that includes the OpenGL ES 3 headers. Everything in platform/render that talks
// to GL includes this instead of <GLES3/gl3.h> directly, so a future Android build changes one line.

#include <GLES3/gl3.h>

namespace Engine::GL {

// Incremented each time a GL context is created or destroyed. GPU objects remember the generation
// they were created in and skip glDelete* when their context is gone (objects can outlive the window
// in tests and at shutdown).
unsigned ContextGeneration();
void BumpContextGeneration();
// True while a context made by Window is current.
bool HasContext();
void SetHasContext(bool has);

}  // namespace Engine::GL
