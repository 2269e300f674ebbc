// Dragging files out: the label image, the end of a drag as the
// application's result, the paths handed over, and the refusals that come
// before any GTK call.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gui_runtime/native_plume/generic_runtime/external_drag/gtk_launcher.h"
#include "gui_runtime/native_plume/generic_runtime/external_drag/outcome.h"
#include "gui_runtime/native_plume/generic_runtime/external_drag/preview.h"

namespace {

namespace gr = corvane::gui_runtime::native_plume::generic_runtime;
namespace xd = corvane::gui_runtime::native_plume::generic_runtime::external_drag;
using corvane::application::runtime::ExternalDragOutcome;
using corvane::application::runtime::ExternalDragResult;

// One pixel's channels as ints, compared field by field through the defaulted equality.
struct Rgba {
  int r, g, b, a;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

// Reads pixel (x, y) of the ARGB32 surface. Each pixel is one native-endian 32-bit word with alpha
// in the top byte, then red, green and blue, so shifting the word gives the same channels on any
// byte order. Rows start stride bytes apart, which can be more than width times four. Cairo keeps
// colour premultiplied by alpha, so the opaque colours below match only fully opaque pixels.
Rgba pixel(const xd::DragPreviewBitmap& image, int x, int y) {
  cairo_surface_t* s = image.surface.get();
  const unsigned char* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
  const std::uint32_t v = reinterpret_cast<const std::uint32_t*>(row)[x];
  return {static_cast<int>((v >> 16) & 0xff), static_cast<int>((v >> 8) & 0xff), static_cast<int>(v & 0xff),
          static_cast<int>(v >> 24)};
}

// The four fills the image may hold outside its text box. Clear is all zero because a transparent
// premultiplied pixel keeps no colour.
constexpr Rgba kClear{0, 0, 0, 0};
constexpr Rgba kTile{34, 34, 34, 255};
constexpr Rgba kAccent{255, 92, 70, 255};
constexpr Rgba kLine{87, 87, 87, 255};

TEST(GtkExternalDrag, TheImageWidthFollowsTheShownText) {
  struct Case {
    std::string label;
    std::string text;
    int width;
  };
  const std::string forty(40, 'k');
  const std::string eighty_one(81, 's');
  // Each label with the text it shows and the image width that follows. Blank or empty labels show
  // the fallback text, surrounding spaces are trimmed, and text past 80 characters is cut to 80.
  // Short texts share the smallest width, 132, and long ones the largest, 280. The nine-character
  // text lands between them at 135, so the width grows with the character count between those
  // bounds.
  const std::vector<Case> cases = {
      {"abc", "abc", 132},
      {forty, forty, 280},
      {"  \t ", "Dragging", 132},
      {"", "Dragging", 132},
      {"  kick.wav  ", "kick.wav", 132},
      {eighty_one, std::string(80, 's'), 280},
      // 9 characters of two bytes each count as 9.
      {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9",
       "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 135},
  };
  // Height 30 and hotspot (18, 16) stay the same whatever the width.
  for (const auto& c : cases) {
    EXPECT_EQ(xd::drag_preview_text(c.label), c.text) << c.label;
    const auto image = xd::build_drag_preview_bitmap(c.label);
    ASSERT_TRUE(image.has_value()) << image.error();
    EXPECT_EQ(image->width, c.width) << c.label;
    // The width field and the surface itself must agree.
    EXPECT_EQ(cairo_image_surface_get_width(image->surface.get()), c.width);
    EXPECT_EQ(cairo_image_surface_get_height(image->surface.get()), 30);
    EXPECT_EQ(cairo_image_surface_get_format(image->surface.get()), CAIRO_FORMAT_ARGB32);
    EXPECT_EQ(image->hotspot_x, 18);
    EXPECT_EQ(image->hotspot_y, 16);
  }
}

TEST(GtkExternalDrag, TheImageHasItsFillsAndTheTextOnlyInItsBox) {
  // A label far longer than the box, so the text runs up to its clipping edge.
  const auto image = xd::build_drag_preview_bitmap("a rather long sample name that will not fit in the tile at all.wav");
  ASSERT_TRUE(image.has_value()) << image.error();
  const int w = image->width;
  ASSERT_EQ(w, 280);
  // Edge samples: the corners and the bottom-left stay clear, the left stripe spans x 1 to 7, the
  // border follows at x 8 and along the top, bottom and right, and the tile fills the inside.
  EXPECT_EQ(pixel(*image, 0, 0), kClear);
  EXPECT_EQ(pixel(*image, w - 1, 15), kClear);
  EXPECT_EQ(pixel(*image, 5, 29), kClear);
  EXPECT_EQ(pixel(*image, 1, 1), kAccent);
  EXPECT_EQ(pixel(*image, 7, 28), kAccent);
  EXPECT_EQ(pixel(*image, 8, 1), kLine);
  EXPECT_EQ(pixel(*image, 100, 28), kLine);
  EXPECT_EQ(pixel(*image, w - 2, 15), kLine);
  EXPECT_EQ(pixel(*image, 12, 15), kTile);
  EXPECT_EQ(pixel(*image, w - 5, 15), kTile);
  // Outside x 17 to w - 10 only the four flat fills may appear, so no glyph or anti-aliased glyph
  // edge leaks past the box. Inside it, bright pixels are counted as text.
  int text_pixels = 0;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < w; ++x) {
      const Rgba p = pixel(*image, x, y);
      const bool fill = p == kClear || p == kTile || p == kAccent || p == kLine;
      if (x >= 17 && x < w - 10) {
        if (p.r > 200 && p.g > 200 && p.b > 200) ++text_pixels;
      } else {
        EXPECT_TRUE(fill) << "x " << x << " y " << y;
      }
    }
  }
  // More than 50 near-white pixels shows that text was drawn at all.
  EXPECT_GT(text_pixels, 50);
}

TEST(GtkExternalDrag, TheEndOfADragBecomesTheApplicationsResult) {
  struct Case {
    std::optional<GtkDragResult> failure;
    GdkDragAction action;
    ExternalDragResult result;
  };
  // Without a failure the accepted action decides: copy, link and move map one to one, copy and
  // move together count as moved, and no action counts as cancelled. A missing target or a cancel
  // by the user is an ordinary cancel. A timeout, a broken grab or an error becomes a failure
  // carrying its message.
  const std::vector<Case> cases = {
      {std::nullopt, GDK_ACTION_COPY, ExternalDragOutcome::Copied},
      {std::nullopt, GDK_ACTION_LINK, ExternalDragOutcome::Linked},
      {std::nullopt, GDK_ACTION_MOVE, ExternalDragOutcome::Moved},
      {std::nullopt, static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE), ExternalDragOutcome::Moved},
      {std::nullopt, static_cast<GdkDragAction>(0), ExternalDragOutcome::Cancelled},
      {GTK_DRAG_RESULT_NO_TARGET, static_cast<GdkDragAction>(0), ExternalDragOutcome::Cancelled},
      {GTK_DRAG_RESULT_USER_CANCELLED, static_cast<GdkDragAction>(0), ExternalDragOutcome::Cancelled},
      {GTK_DRAG_RESULT_TIMEOUT_EXPIRED, static_cast<GdkDragAction>(0),
       std::unexpected(std::string("Drag failed: timeout expired"))},
      {GTK_DRAG_RESULT_GRAB_BROKEN, static_cast<GdkDragAction>(0),
       std::unexpected(std::string("Drag failed: grab broken"))},
      {GTK_DRAG_RESULT_ERROR, static_cast<GdkDragAction>(0), std::unexpected(std::string("Drag failed: error"))},
  };
  for (const auto& c : cases) {
    // The message names the case by the failure's number, -1 for none, and by the action's bits.
    EXPECT_EQ(xd::map_drag_outcome(c.failure, c.action), c.result)
        << (c.failure ? static_cast<int>(*c.failure) : -1) << " " << static_cast<int>(c.action);
  }
}

TEST(GtkExternalDrag, PathsAreHandedOverCanonicalElseAbsolute) {
  // The process id keeps parallel runs apart in the shared temporary directory.
  const auto dir = std::filesystem::temp_directory_path() / ("ombrel_drag_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "sub");
  std::ofstream(dir / "kick.wav") << "x";
  std::filesystem::create_symlink(dir / "kick.wav", dir / "link.wav");
  // The temporary directory may itself sit behind a symlink, so the expected resolved paths start
  // from its canonical form.
  const auto canonical_dir = std::filesystem::canonical(dir);
  // Paths that exist resolve fully, with dot-dot parts and symlinks removed. A missing file stays
  // absolute but unresolved, under the uncanonical directory, and a relative one is joined to the
  // working directory.
  EXPECT_EQ(xd::normalize_drag_path(dir / "sub" / ".." / "kick.wav"), canonical_dir / "kick.wav");
  EXPECT_EQ(xd::normalize_drag_path(dir / "link.wav"), canonical_dir / "kick.wav");
  EXPECT_EQ(xd::normalize_drag_path(dir / "gone.wav"), dir / "gone.wav");
  EXPECT_EQ(xd::normalize_drag_path("gone.wav"), std::filesystem::current_path() / "gone.wav");
  // A failed EXPECT does not end the test, so this cleanup runs unless an ASSERT or an exception
  // stops it first.
  std::filesystem::remove_all(dir);
}

TEST(GtkExternalDrag, RefusalsComeBeforeAnyGtkCall) {
  // No GTK is initialised in this process: a refusal must not need it.
  gr::GenericRuntimeWindow record(gr::NativeWindowOptions{}, nullptr, gr::Instant{});
  // Each finish is recorded as drag id and result. Both refusals must arrive inside start itself,
  // since nothing runs an event loop here.
  std::vector<std::pair<std::uint64_t, ExternalDragResult>> finished;
  xd::GtkExternalDragLauncher launcher(record, [&](gr::NativeWindowHandle, gr::input::ExternalDragFinished e) {
    finished.emplace_back(e.drag, e.result);
  });
  // An offer is an id, its paths and its label. With no paths it is refused before the window is
  // looked at, because this window was never created either, yet the reason given is the empty
  // list.
  launcher.start({4, {}, "nothing"});
  // A window that was never created cannot start a drag.
  launcher.start({5, {"/tmp/a.wav"}, "a"});
  ASSERT_EQ(finished.size(), 2u);
  EXPECT_EQ(finished[0], std::make_pair(std::uint64_t{4}, ExternalDragResult(std::unexpected("No files to drag"))));
  EXPECT_EQ(finished[1], std::make_pair(std::uint64_t{5}, ExternalDragResult(std::unexpected(
                                                              "Drag failed: the drag could not start"))));
}

}  // namespace
