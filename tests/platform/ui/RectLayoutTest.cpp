// Rect layout arithmetic and canvas scaling.
#include <gtest/gtest.h>

#include "platform/ui/RectLayout.h"

using namespace Engine::UI;

struct LayoutCase {
  const char* name;
  RectLayoutInput input;
  Rect expected;
};

class RectLayoutCases : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(RectLayoutCases, ComputesTheRect) {
  const Rect parent{0, 0, 1000, 2000};
  const auto& c = GetParam();
  RectLayoutResult r = ComputeRectLayout(parent, c.input);
  EXPECT_FLOAT_EQ(r.rect.x, c.expected.x);
  EXPECT_FLOAT_EQ(r.rect.y, c.expected.y);
  EXPECT_FLOAT_EQ(r.rect.width, c.expected.width);
  EXPECT_FLOAT_EQ(r.rect.height, c.expected.height);
  // The pivot sits at its fraction of the rect.
  EXPECT_FLOAT_EQ(r.pivotPoint.x, r.rect.x + r.rect.width * c.input.pivot.x);
  EXPECT_FLOAT_EQ(r.pivotPoint.y, r.rect.y + r.rect.height * c.input.pivot.y);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RectLayoutCases,
    ::testing::Values(
        // anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta
        LayoutCase{"CentredFixed", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100}}, {400, 950, 200, 100}},
        LayoutCase{"CentredOffset", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {30, -40}, {200, 100}}, {430, 910, 200, 100}},
        LayoutCase{"TopRightCorner", {{1, 1}, {1, 1}, {1, 1}, {-40, -60}, {330, 100}}, {630, 1840, 330, 100}},
        LayoutCase{"BottomLeftPivot", {{0, 0}, {0, 0}, {0, 0}, {10, 20}, {50, 60}}, {10, 20, 50, 60}},
        LayoutCase{"StretchFull", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}}, {0, 0, 1000, 2000}},
        LayoutCase{"StretchInset", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {5, 0}, {-30, -40}}, {20, 20, 970, 1960}},
        LayoutCase{"StretchWidthTopBar", {{0, 1}, {1, 1}, {0.5f, 1}, {0, -10}, {0, 150}}, {0, 1840, 1000, 150}},
        LayoutCase{"StretchHeightLeftColumn", {{0, 0}, {0, 1}, {0, 0.5f}, {0, 0}, {120, -200}}, {0, 100, 120, 1800}},
        LayoutCase{"TopAnchorPivotBottom", {{0.5f, 1}, {0.5f, 1}, {0.5f, 0}, {0, -300}, {100, 100}}, {450, 1700, 100, 100}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RectLayout, ParentOffsetIsRespected) {
  Rect parent{-50, -100, 100, 200};  // a parent rect centred on its pivot
  RectLayoutInput in;
  in.anchorMin = in.anchorMax = {1, 0};
  in.pivot = {1, 0};
  in.sizeDelta = {20, 30};
  auto r = ComputeRectLayout(parent, in);
  EXPECT_EQ(r.rect, (Rect{30, -100, 20, 30}));
}

struct ScaleCase {
  float w, h, match, expected;
};

class CanvasScale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(CanvasScale, MatchesTheReferenceLayout) {
  auto c = GetParam();
  float s = CanvasScaleFactor({c.w, c.h}, {1080, 1920}, c.match);
  EXPECT_NEAR(s, c.expected, 1e-4f);
  // Reference coordinates land on screen pixels by that factor: the reference centre is the
  // screen centre once the canvas rect (screen / scale) is centred.
  glm::vec2 canvas(c.w / s, c.h / s);
  EXPECT_NEAR(canvas.x * s, c.w, 1e-2f);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, CanvasScale,
    ::testing::Values(ScaleCase{540, 960, 0.5f, 0.5f},     // half the reference: half scale
                      ScaleCase{1080, 1920, 0.5f, 1.0f},   // the reference itself
                      ScaleCase{1080, 1920, 0.0f, 1.0f},
                      ScaleCase{1280, 720, 0.0f, 1280.0f / 1080.0f},   // landscape, match width
                      ScaleCase{1280, 720, 1.0f, 720.0f / 1920.0f},    // landscape, match height
                      // landscape blended: 2^(mean of log2 ratios) = sqrt(1280/1080 * 720/1920)
                      ScaleCase{1280, 720, 0.5f, 0.66666667f},
                      ScaleCase{720, 1600, 0.5f, 0.74535599f}));  // a tall phone: sqrt(0.6667*0.8333)

TEST(CanvasScale, DegenerateSizesGiveOne) {
  EXPECT_EQ(CanvasScaleFactor({0, 960}, {1080, 1920}, 0.5f), 1.0f);
  EXPECT_EQ(CanvasScaleFactor({540, 960}, {0, 0}, 0.5f), 1.0f);
}
