// Clicks on the tag panel and the tag library routed by the main window's
// controller over a start-up state: the visible pill is covered by its hit
// area, which is what the click reaches; the chip focuses its tag; the
// category header folds its group.

#include <gtest/gtest.h>

#include <algorithm>

#include "gui_app/metadata_tags/actions.h"
#include "main_window_fixture.h"

namespace {

using namespace main_window_test;
namespace fb = gui_app::folder_browser;

void click(MainWindow& w, std::string_view key) {
  const auto r = w.rect(key);
  ASSERT_TRUE(r) << key;
  const float x = (r->x0 + r->x1) / 2.0f;
  const float y = (r->y0 + r->y1) / 2.0f;
  w.controller().dispatch_pointer_moved(x, y);
  w.controller().dispatch_pointer_press(x, y, 0, {});
  w.controller().dispatch_pointer_release(x, y, 0, {});
  w.rebuild();
}

bool carries(const GuiApp& app, std::string_view tag) {
  const auto tags = gui_app::metadata_tags::selected_sample_tags(app);
  return std::ranges::find(tags, tag) != tags.end();
}

TEST(MainWindowLayout, TagPaneClicksReachTheirHitAreas) {
  StartupRig rig({.files = 2, .tags = {{"s0000.wav", {"warm"}}}});
  auto loaded = rig.load();
  ASSERT_TRUE(loaded) << loaded.error();
  MainWindow w(std::move(*loaded));
  w.app().browser.focused_file = fb::sorted_folder_files(w.app().browser)[0]->path;
  w.app().tag_library_open = true;
  w.rebuild();
  ASSERT_TRUE(carries(w.app(), "warm"));
  ASSERT_FALSE(carries(w.app(), "loop"));

  // The pill's visible part lies under its hit area: the click toggles the tag.
  click(w, "metadata-tag-library-pill-visual-loop");
  EXPECT_TRUE(carries(w.app(), "loop"));
  click(w, "metadata-tag-library-row-loop");
  EXPECT_FALSE(carries(w.app(), "loop"));

  click(w, "metadata-tag-accepted-warm");
  EXPECT_EQ(w.app().focused_tag, std::optional<std::string>("warm"));

  click(w, "metadata-tag-category-sound-type");
  EXPECT_TRUE(w.app().collapsed_tag_categories.contains("sound-type"));
  EXPECT_EQ(w.keys().count("metadata-tag-category-pills-sound-type"), 0u);
}

}  // namespace
