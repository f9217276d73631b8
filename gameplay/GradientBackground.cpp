#include "gameplay/GradientBackground.h"

void GradientBackground::Awake() {
  if (backgroundImage) backgroundImage->SetColor(glm::vec4(1.0f));
  backgroundTexture = std::make_shared<Engine::Texture>(1, TEXTURE_HEIGHT, Engine::TextureFilter::Bilinear,
                                                        Engine::TextureWrap::Clamp);
  if (initOnAwake) SetColor(startColor, endColor);
}

void GradientBackground::SetColor(const glm::vec4& color1, const glm::vec4& color2) {
  if (!backgroundTexture) {
    backgroundTexture = std::make_shared<Engine::Texture>(1, TEXTURE_HEIGHT, Engine::TextureFilter::Bilinear,
                                                          Engine::TextureWrap::Clamp);
  }
  const int last = TEXTURE_HEIGHT - 1;
  // The edges are exact; the rows between are k/8 of the way, and bilinear filtering of the
  // stretched texture makes it a smooth vertical blend.
  backgroundTexture->SetPixel(0, 0, color1);
  for (int k = 1; k < last; ++k)
    backgroundTexture->SetPixel(0, k, glm::mix(color1, color2, static_cast<float>(k) / static_cast<float>(last)));
  backgroundTexture->SetPixel(0, last, color2);
  backgroundTexture->Apply();
  if (backgroundImage) backgroundImage->SetTexture(backgroundTexture);
}
