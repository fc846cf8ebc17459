// Start-up with the icons and the title picture made ahead on worker threads: the home screen
// draws what was made, and loads nothing itself.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "presentation/kit/icons.hpp"
#include "presentation/main_loop.hpp"
#include "presentation/title_image.hpp"
#include "ui_driver.hpp"

namespace ui_test {
namespace {

using platform::PrimKind;
using presentation::Icons;

// The title picture is the only image drawn at its size (and its shadow beneath).
constexpr float TITLE_SIDE = 552;

int images_of_side(const UiDriver& d, float side, bool equal) {
  int n = 0;
  for (const platform::Prim* p : d.canvas.of_kind(PrimKind::Image))
    n += (std::abs(p->rect.w - side) < 0.5f) == equal;
  return n;
}

platform::MipImage small_picture() {
  const std::vector<std::uint8_t> px(8 * 8 * 4, 255);
  return platform::make_mips(8, 8, px);
}

TEST(StartUp, TheHomeScreenDrawsWhatWasMadeAhead) {
  struct Case {
    const char* name;
    bool icons, title;
    bool plate;  // the drawn stand-in for a missing picture
  };
  const Case cases[] = {
      {"both", true, true, false},
      {"no picture", true, false, true},
      {"no icons", false, true, false},
  };
  const Icons::Prepared icons = Icons::prepare();
  for (const Case& c : cases) {
    presentation::StartupAssets assets;
    if (c.icons) assets.icons = icons;
    if (c.title) assets.title = small_picture();
    UiDriver d({.assets = std::move(assets)});
    ASSERT_EQ(d.screen.screen, "home") << c.name;
    EXPECT_EQ(d.screen.kit.icons.size(), c.icons ? Icons::ids().size() : 0u) << c.name;
    // A picture that could not be made is not read again from the file: the plate stands in.
    EXPECT_EQ(images_of_side(d, TITLE_SIDE, true), c.title ? 2 : 0) << c.name;
    EXPECT_EQ(d.shows("VANTREL"), c.plate) << c.name;
    EXPECT_EQ(images_of_side(d, TITLE_SIDE, false) > 0, c.icons) << c.name;
  }
}

TEST(StartUp, WorkersMakeEveryIconAndThePictureOnce) {
  EXPECT_FALSE(presentation::StartupWork{}.take().has_value());
  auto work = presentation::StartupWork::begin();
  auto made = work.take();
  ASSERT_TRUE(made.has_value());
  EXPECT_EQ(made->icons.size(), Icons::ids().size());
  for (const auto& [id, mips] : made->icons) {
    EXPECT_TRUE(mips.complete()) << id;
    EXPECT_EQ(mips.width, Icons::SIZE) << id;
  }
  // The build tree has the picture; the same file read here must give the same levels.
  const auto direct = presentation::prepare_title();
  ASSERT_EQ(made->title.has_value(), direct.has_value());
  if (direct) {
    EXPECT_EQ(made->title->levels, direct->levels);
  }
  EXPECT_FALSE(work.take().has_value());
}

}  // namespace
}  // namespace ui_test
