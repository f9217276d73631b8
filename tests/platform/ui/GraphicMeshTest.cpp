// What images and texts hand the canvas, read from the mesh: sliced bars keep round ends at
// any fill, and outlined or shadowed text draws its backing passes behind the face.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/render/Window.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Image.h"
#include "platform/ui/SpriteFactory.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiMesh.h"
#include "tests/support/OffscreenWindow.h"

using namespace Engine;
using namespace Engine::UI;

namespace {

// Textures need a GL context; one offscreen window serves every case.
bool OpenContext() { return TestSupport::OffscreenWindow(64, 64).IsOpen(); }

struct Bounds {
  float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
};

Bounds BoundsOf(const UiMesh& mesh, size_t first = 0, size_t count = ~size_t(0)) {
  Bounds b;
  const auto& v = mesh.Vertices();
  for (size_t i = first; i < v.size() && i - first < count; ++i) {
    b.minX = std::min(b.minX, v[i].position.x);
    b.maxX = std::max(b.maxX, v[i].position.x);
    b.minY = std::min(b.minY, v[i].position.y);
    b.maxY = std::max(b.maxY, v[i].position.y);
  }
  return b;
}

class GraphicMesh : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!OpenContext()) GTEST_SKIP() << "no offscreen GL context";
  }
  void TearDown() override { runtime.Shutdown(); }
  Runtime runtime;
};

TEST_F(GraphicMesh, SlicedBarFillsKeepRoundEndsAtAnyAmount) {
  // A 500 x 40 pill bar; the sprite's corners (52 px) shrink to half the bar's thickness.
  struct Case {
    FillMethod method;
    FillOrigin origin;
    float amount;
  };
  const Case cases[] = {
      {FillMethod::Horizontal, FillOrigin::Left, 1.0f},  {FillMethod::Horizontal, FillOrigin::Left, 0.5f},
      {FillMethod::Horizontal, FillOrigin::Left, 0.03f}, {FillMethod::Horizontal, FillOrigin::Right, 0.4f},
      {FillMethod::Vertical, FillOrigin::Bottom, 0.6f},  {FillMethod::Vertical, FillOrigin::Top, 0.02f},
  };
  SpritePtr pill = SpriteFactory::RoundedRect(48);
  GameObject* object = GameObject::Create("Bar");
  Image* image = object->AddComponent<Image>();
  image->sprite = pill;
  image->sliced = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "amount " << c.amount << " origin " << int(c.origin));
    bool horizontal = c.method == FillMethod::Horizontal;
    glm::vec2 size = horizontal ? glm::vec2(500, 40) : glm::vec2(40, 500);
    image->fillMethod = c.method;
    image->fillOrigin = c.origin;
    image->SetFillAmount(c.amount);
    GraphicContext context;
    context.rect = {0, 0, size.x, size.y};
    UiMesh mesh;
    image->Populate(mesh, context);
    ASSERT_EQ(mesh.Vertices().size(), 36u) << "nine slices";
    Bounds b = BoundsOf(mesh);
    float length = (horizontal ? size.x : size.y) * c.amount;
    bool fromFar = c.origin == FillOrigin::Right || c.origin == FillOrigin::Top;
    float start = fromFar ? (horizontal ? size.x : size.y) - length : 0.0f;
    EXPECT_NEAR(horizontal ? b.minX : b.minY, start, 1e-3f);
    EXPECT_NEAR(horizontal ? b.maxX : b.maxY, start + length, 1e-3f);
    EXPECT_NEAR(horizontal ? b.maxY - b.minY : b.maxX - b.minX, 40.0f, 1e-3f);
    // The first slice is a corner: as wide as it is tall (a circular end), and never more
    // than half of the filled shape in either direction.
    Bounds corner = BoundsOf(mesh, 0, 4);
    float w = corner.maxX - corner.minX, h = corner.maxY - corner.minY;
    EXPECT_NEAR(w, h, 1e-3f);
    EXPECT_LE(w, std::min(length, 40.0f) * 0.5f + 1e-3f);
    EXPECT_NEAR(mesh.Vertices()[0].uv.x, pill->uvRect.x, 1e-6f) << "the corner shows the sprite's round corner";
  }
  // Nothing filled draws nothing; an unsliced fill stays one clipped quad.
  image->SetFillAmount(0.0f);
  UiMesh empty;
  image->Populate(empty, GraphicContext{});
  EXPECT_TRUE(empty.Vertices().empty());
  image->sliced = false;
  image->fillMethod = FillMethod::Horizontal;
  image->SetFillAmount(0.5f);
  GraphicContext context;
  context.rect = {0, 0, 500, 40};
  UiMesh plain;
  image->Populate(plain, context);
  ASSERT_EQ(plain.Vertices().size(), 4u);
  EXPECT_NEAR(BoundsOf(plain).maxX, 250.0f, 1e-3f);
}

TEST_F(GraphicMesh, OutlineAndShadowDrawBehindTheFaceInTheirColours) {
  GameObject* object = GameObject::Create("Label");
  Text* text = object->AddComponent<Text>();
  text->text = "22";
  text->fontSize = 100;
  text->color = glm::vec4(1.0f);
  GraphicContext context;
  context.rect = {0, 0, 400, 160};
  UiMesh plain;
  text->Populate(plain, context);
  const size_t face = plain.Vertices().size();
  ASSERT_GT(face, 0u) << "the default font draws";

  const glm::vec4 outline{0.1f, 0.1f, 0.2f, 0.8f}, shadow{0.0f, 0.0f, 0.0f, 0.3f};
  text->outlineColor = outline;
  text->outlineWidth = 6.0f;
  text->shadowColor = shadow;
  text->shadowOffset = {0.0f, -8.0f};
  UiMesh styled;
  text->Populate(styled, context);
  const auto& v = styled.Vertices();
  ASSERT_GT(v.size(), 2 * face);
  ASSERT_EQ((v.size() - face - face) % face, 0u) << "every outline stamp is a whole copy of the text";
  // Back to front: the shadow first, moved by its offset; outline stamps; the face last, in place.
  for (size_t i = 0; i < face; ++i) EXPECT_EQ(v[i].color, shadow);
  for (size_t i = face; i < v.size() - face; ++i) EXPECT_EQ(v[i].color, outline);
  for (size_t i = v.size() - face; i < v.size(); ++i) {
    EXPECT_EQ(v[i].color, text->color);
    EXPECT_EQ(v[i].position, plain.Vertices()[i - (v.size() - face)].position);
  }
  EXPECT_NEAR(BoundsOf(styled, 0, face).minY, BoundsOf(plain).minY - 8.0f, 1.01f);
  Bounds all = BoundsOf(styled), faceOnly = BoundsOf(plain);
  EXPECT_NEAR(faceOnly.minX - all.minX, 6.0f, 1.01f) << "the outline reaches its width around the glyphs";
  EXPECT_NEAR(all.maxX - faceOnly.maxX, 6.0f, 1.01f);

  // A transparent outline and shadow are off: only the face is drawn.
  text->outlineColor.a = 0.0f;
  text->shadowColor.a = 0.0f;
  UiMesh off;
  text->Populate(off, context);
  EXPECT_EQ(off.Vertices().size(), face);
}

}  // namespace
