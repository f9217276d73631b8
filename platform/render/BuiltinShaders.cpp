/*
 * Holds GLSL source as text; nothing here compiles it. A vertex stage hands its outputs to the
 * fragment stage it is linked with, so names and types must agree on both sides, and the attribute
 * locations must match the vertex buffers bound for them. Each string starts with the version
 * directive right after the opening bracket, because GLSL ES 3.00 accepts nothing before it, not
 * even an empty line.
 */
#include "platform/render/BuiltinShaders.h"

namespace Engine::BuiltinShaders {

// Instanced mesh: attributes 3..6 are the model matrix columns, 7 the instance colour.
const char* const LIT_VERTEX = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aModel0;
layout(location = 4) in vec4 aModel1;
layout(location = 5) in vec4 aModel2;
layout(location = 6) in vec4 aModel3;
layout(location = 7) in vec4 aColor;
uniform mat4 uViewProjection;
out vec3 vNormal;
out vec3 vWorld;
out vec2 vUv;
out vec4 vColor;
void main() {
  mat4 model = mat4(aModel0, aModel1, aModel2, aModel3);
  vec4 world = model * vec4(aPosition, 1.0);
  // For rotation x scale matrices the inverse transpose is M * S^-2: cheaper than inverse().
  mat3 m = mat3(model);
  vec3 invScale2 = vec3(1.0 / max(dot(m[0], m[0]), 1e-8), 1.0 / max(dot(m[1], m[1]), 1e-8),
                        1.0 / max(dot(m[2], m[2]), 1e-8));
  vNormal = m * (aNormal * invScale2);
  vWorld = world.xyz;
  vUv = aUv;
  vColor = aColor;
  gl_Position = uViewProjection * world;
}
)";

// uLightDirection is the way the light travels, hence the minus, and must arrive at unit length
// because it is not normalised here. A surface edge-on to the light gets wrap 0.5 and diffuse
// 0.25; one facing straight away gets 0. Back faces flip their normal so both sides are lit, and
// step() drops the highlight where the surface faces away from the light. uUnlit at 1 leaves the
// base colour plus emission, and alpha ignores lighting altogether.
const char* const LIT_FRAGMENT = R"(#version 300 es
precision highp float;
in vec3 vNormal;
in vec3 vWorld;
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
uniform vec3 uLightDirection;
uniform vec3 uLightColor;
uniform vec3 uAmbientSky;
uniform vec3 uAmbientGround;
uniform vec3 uCameraPosition;
uniform vec3 uEmission;
uniform float uUnlit;
uniform float uRim;
uniform float uSpecular;
uniform float uSpecularPower;
out vec4 outColor;
void main() {
  vec4 base = texture(uTexture, vUv) * vColor;
  vec3 n = normalize(vNormal);
  if (!gl_FrontFacing) n = -n;
  vec3 toLight = -uLightDirection;
  vec3 toEye = normalize(uCameraPosition - vWorld);
  // Half-lambert keeps the shadow side coloured instead of black: a soft, toy-like look.
  float wrap = dot(n, toLight) * 0.5 + 0.5;
  float diffuse = wrap * wrap;
  vec3 ambient = mix(uAmbientGround, uAmbientSky, n.y * 0.5 + 0.5);
  float rim = pow(1.0 - max(dot(n, toEye), 0.0), 3.0) * uRim;
  vec3 halfway = normalize(toLight + toEye);
  float specular = pow(max(dot(n, halfway), 0.0), uSpecularPower) * uSpecular * step(0.0, dot(n, toLight));
  vec3 lit = base.rgb * (ambient + uLightColor * diffuse) + uLightColor * specular + rim * mix(base.rgb, vec3(1.0), 0.6);
  outColor = vec4(mix(lit, base.rgb, uUnlit) + uEmission, base.a);
}
)";

// A full-screen triangle pair from gl_VertexID; uv maps the screen's edges to the centres of
// the texture's edge texels, so a 1 x 9 gradient shows its first row at the bottom exactly.
const char* const BACKGROUND_VERTEX = R"(#version 300 es
uniform vec2 uTextureSize;
out vec2 vUv;
void main() {
  vec2 corners[6] = vec2[6](vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(1.0, 1.0),
                            vec2(0.0, 0.0), vec2(1.0, 1.0), vec2(0.0, 1.0));
  vec2 c = corners[gl_VertexID];
  vUv = (vec2(0.5) + c * (uTextureSize - vec2(1.0))) / uTextureSize;
  gl_Position = vec4(c * 2.0 - 1.0, 0.0, 1.0);
}
)";

// For a texture nine rows high the incoming v runs from 0.5/9 to 8.5/9, so linear filtering never
// reaches past the edge rows and the wrap mode has no effect. The tint scales alpha as well as
// colour.
const char* const BACKGROUND_FRAGMENT = R"(#version 300 es
precision highp float;
in vec2 vUv;
uniform sampler2D uTexture;
uniform vec4 uTint;
out vec4 outColor;
void main() { outColor = texture(uTexture, vUv) * uTint; }
)";

// Camera-facing quads: attribute 3 = centre (xyz) and size (w), 4 = colour, 5 = rotation.
const char* const BILLBOARD_VERTEX = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aCenterSize;
layout(location = 4) in vec4 aColor;
layout(location = 5) in float aRotation;
uniform mat4 uViewProjection;
uniform vec3 uCameraRight;
uniform vec3 uCameraUp;
out vec2 vUv;
out vec4 vColor;
void main() {
  float c = cos(aRotation), s = sin(aRotation);
  vec2 p = vec2(c * aPosition.x - s * aPosition.y, s * aPosition.x + c * aPosition.y) * aCenterSize.w;
  vec3 world = aCenterSize.xyz + uCameraRight * p.x + uCameraUp * p.y;
  vUv = aUv;
  vColor = aColor;
  gl_Position = uViewProjection * vec4(world, 1.0);
}
)";

// Unlit: texture times the interpolated vertex colour, alpha included, so fading a quad needs only
// its colour. The precision line is required, as GLSL ES gives floats no default in fragment
// stages.
const char* const BILLBOARD_FRAGMENT = R"(#version 300 es
precision mediump float;
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
out vec4 outColor;
void main() { outColor = texture(uTexture, vUv) * vColor; }
)";

// Positions are already in world space, so there is no model matrix. Colour sits at location 1 and
// uv at 2, unlike the mesh layout with its normal at 1, so the two cannot share a vertex setup.
const char* const STRIP_VERTEX = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec2 aUv;
uniform mat4 uViewProjection;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = uViewProjection * vec4(aPosition, 1.0);
}
)";

// The same text as the billboards use: an edit there changes strips too, and STRIP_VERTEX must
// keep writing vUv and vColor.
const char* const STRIP_FRAGMENT = BILLBOARD_FRAGMENT;

}  // namespace Engine::BuiltinShaders
