#pragma once
// Sources of the renderer's built-in GLSL ES 3.00 programs.

namespace Engine::BuiltinShaders {

extern const char* const LIT_VERTEX;
extern const char* const LIT_FRAGMENT;
extern const char* const BACKGROUND_VERTEX;
extern const char* const BACKGROUND_FRAGMENT;
extern const char* const BILLBOARD_VERTEX;
extern const char* const BILLBOARD_FRAGMENT;
extern const char* const STRIP_VERTEX;
extern const char* const STRIP_FRAGMENT;

}  // namespace Engine::BuiltinShaders
