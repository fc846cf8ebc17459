/*
 * Checks that drawing calls become a list of primitives that a test can read back. begin_frame
 * empties the list and resets the transform. Pushed transforms and opacities combine with those
 * already in force, and each shape keeps the values current when it was drawn, so later pops do
 * not change it. Calls that could draw nothing valid leave no entry, and a pop without a push does
 * no harm.
 */
#include "platform/recording_canvas.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using platform::Affine;
using platform::PrimKind;
using platform::RecordingCanvas;

TEST(RecordingCanvas, RecordsTextWithItsMeasuredRectangle) {
  RecordingCanvas c;
  ASSERT_TRUE(c.has_fonts());
  c.begin_frame(1440, 810);
  // The y of 200 is the baseline and not the top, so the recorded rectangle starts one ascent
  // above it and ends one descent below.
  c.text("Play", 100, 200, 32, platform::hex(0xffcc42), 900);
  ASSERT_EQ(c.prims().size(), 1u);
  const auto& p = c.prims()[0];
  EXPECT_EQ(p.kind, PrimKind::Text);
  EXPECT_EQ(p.text, "Play");
  EXPECT_EQ(p.weight, 900);
  EXPECT_EQ(p.color, platform::hex(0xffcc42));
  const auto m = c.metrics(900, 32);
  EXPECT_FLOAT_EQ(p.rect.x, 100);
  EXPECT_FLOAT_EQ(p.rect.y, 200 - m.ascent);
  EXPECT_FLOAT_EQ(p.rect.w, c.measure("Play", 900, 32));
  EXPECT_FLOAT_EQ(p.rect.h, m.ascent + m.descent);
  // The width was compared only with measure() so far, which would also hold if both were 0. This
  // shows that the font really gives a width.
  EXPECT_GT(p.rect.w, 40);
}

TEST(RecordingCanvas, TransformsComposeAndAnUnbalancedPopIsIgnored) {
  RecordingCanvas c;
  c.begin_frame(100, 100);
  c.pop_transform();  // nothing pushed: stays identity
  // The transform pushed last applies first: the box at -10, -5 doubles to -20, -10 with size
  // 40x20, and then moves by 100, 50 to 80, 40. After one pop only the move is left, so the circle
  // of radius 4 covers 96, 46, 8, 8.
  c.push_transform(Affine::translate(100, 50));
  c.push_transform(Affine::scale(2, 2));
  c.box({-10, -5, 20, 10}, {});
  c.pop_transform();
  c.circle({0, 0}, 4, platform::WHITE);
  c.pop_transform();
  c.pop_transform();
  c.circle({1, 1}, 1, platform::WHITE);
  ASSERT_EQ(c.prims().size(), 3u);
  EXPECT_EQ(c.prims()[0].world_rect(), (platform::Rect{80, 40, 40, 20}));
  EXPECT_EQ(c.prims()[1].world_rect(), (platform::Rect{96, 46, 8, 8}));
  EXPECT_EQ(c.prims()[2].transform, Affine::identity());
  // A new frame starts from the identity whatever the last one left.
  c.push_transform(Affine::translate(5, 5));
  c.begin_frame(100, 100);
  EXPECT_EQ(c.transform(), Affine::identity());
  EXPECT_TRUE(c.prims().empty());
}

TEST(RecordingCanvas, OpacityMultipliesAndRestores) {
  RecordingCanvas c;
  c.begin_frame(10, 10);
  c.push_opacity(0.5f);
  c.push_opacity(0.5f);
  c.circle({0, 0}, 1, platform::WHITE);
  c.pop_opacity();
  c.pop_opacity();
  // One pop more than there were pushes; opacity must stay at 1.
  c.pop_opacity();
  c.circle({0, 0}, 1, platform::WHITE);
  EXPECT_FLOAT_EQ(c.prims()[0].opacity, 0.25f);
  EXPECT_FLOAT_EQ(c.prims()[1].opacity, 1.0f);
}

TEST(RecordingCanvas, ImagesNeedAValidUploadToDraw) {
  RecordingCanvas c;
  const std::vector<std::uint8_t> px(128 * 128 * 4, 255);
  // The image needs 65536 bytes and gets 100. An id of 0 means that the upload was refused.
  EXPECT_EQ(c.upload_image(128, 128, std::span(px).first(100)), 0u);  // short data
  EXPECT_EQ(c.upload_image(0, 128, px), 0u);
  // 5000 pixels need only 20000 bytes, which px has, so the size itself is refused.
  EXPECT_EQ(c.upload_image(5000, 1, px), 0u);
  const platform::ImageId id = c.upload_image(128, 128, px);
  ASSERT_NE(id, 0u);
  c.begin_frame(10, 10);
  c.image(0, {0, 0, 10, 10}, platform::WHITE);
  // Neither 0 nor an id that was not handed out may leave a primitive.
  c.image(id + 1, {0, 0, 10, 10}, platform::WHITE);
  EXPECT_TRUE(c.prims().empty());
  c.image(id, {0, 0, 10, 10}, platform::hex(0x56edaf), 0.5f);
  ASSERT_EQ(c.prims().size(), 1u);
  EXPECT_EQ(c.prims()[0].image, id);
  EXPECT_EQ(c.prims()[0].color, platform::hex(0x56edaf));
  EXPECT_FLOAT_EQ(c.prims()[0].angle, 0.5f);
}

TEST(RecordingCanvas, DegenerateShapesRecordNothing) {
  RecordingCanvas c;
  c.begin_frame(10, 10);
  const platform::Point two[] = {{0, 0}, {1, 1}};
  // Two points enclose no area, so a polygon needs more; a line needs at least two.
  c.polygon(two, platform::WHITE);
  c.line(std::span(two).first(1), 2, platform::WHITE);
  EXPECT_TRUE(c.prims().empty());
  c.line(two, 2, platform::WHITE);
  ASSERT_EQ(c.of_kind(PrimKind::Line).size(), 1u);
  // The rectangle spans the points alone and is not widened by the line width of 2.
  EXPECT_EQ(c.of_kind(PrimKind::Line)[0]->rect, (platform::Rect{0, 0, 1, 1}));
}

}  // namespace
